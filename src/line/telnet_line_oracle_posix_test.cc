// The door's telnet against libtelnet set up as the door's peer: the same
// byte streams through both must leave the caller the same data and get the
// same answers, but where the library departs from the door on purpose
// (tests/oracle/telnet_oracle.h); those places are shown here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "line/telnet_line.h"
#include "tests/oracle/telnet_oracle.h"

namespace {

using namespace std::string_literals;

const std::string kIac = "\xff", kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kSb = "\xfa", kSe = "\xf0", kNop = "\xf1", kAyt = "\xf6";
const std::string kBinary = "\x00"s, kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";
const std::string kNewEnviron = "\x27", kMssp = "\x46", kCompress2 = "\x56", kZmp = "\x5d";
const std::string kExopl = "\xff";
// "secret" as a compressing client would send it (zlib's stream).
const std::string kCompressedSecret = "x\x9c+NM.J-\x01\x00\x08\xd1\x02\x87"s;

std::string subnegotiation(const std::string& option, const std::string& body) {
  return kIac + kSb + option + body + kIac + kSe;
}

void expectAgreement(const std::string& stream, const std::string& says) {
  const TelnetComparison c = compareWithOracle(stream);
  EXPECT_EQ(c.departure, OracleDeparture::kNone)
      << says << ": the library departs (" << departureName(c.departure) << ") at byte "
      << c.compared;
  EXPECT_EQ(c.doorData, c.oracleData) << says;
  EXPECT_EQ(c.doorSent, c.oracleSent) << says;
  EXPECT_EQ(c.doorWire, c.oracleWire) << says;
}

struct Stream {
  const char* says;
  std::string bytes;
};

// Each row: streams on which the door and the library must agree whole.
const Stream kStreams[] = {
    {"plain text", "secret"},
    {"Enter as CR NUL, CR LF, CR CR LF and a CR at the end", "a\r\0b\r\nc\r\r\nd\r"s},
    {"a command between CR and LF", "a\r" + kIac + kNop + "\nb"},
    {"escaped 0xFF in the data, next to CR", "a" + kIac + kIac + "\r" + kIac + kIac + "\n"},
    {"commands in the data", "a" + kIac + kNop + "b" + kIac + kAyt + "c" + kIac + kSe + "d"},
    {"a client's opening", kIac + kDo + kEcho + kIac + kDo + kSga + kIac + kWill + kNaws + kIac +
                               kWill + kTtype + kIac + kWill + kNewEnviron + kIac + kDo + kBinary +
                               kIac + kWill + kBinary + subnegotiation(kNaws, "\x00\x50\x00\x18"s) +
                               "secret\r\0"s},
    {"the door's offers refused, then asked for",
     kIac + kDont + kEcho + kIac + kDont + kSga + kIac + kDo + kEcho + kIac + kDo + kSga},
    {"options switched on and off and on", kIac + kWill + kSga + kIac + kWont + kSga + kIac +
                                               kWill + kSga + kIac + kDo + kBinary + kIac + kDont +
                                               kBinary + kIac + kDo + kBinary},
    {"compression asked for both ways", kIac + kWill + kCompress2 + kIac + kDo + kCompress2},
    {"the extended option list, code 255", kIac + kDo + kExopl + kIac + kWill + kExopl},
    {"a window size with an escaped 255",
     subnegotiation(kNaws, "\x00"s + kIac + kIac + "\x00\x18"s)},
    {"a terminal type", subnegotiation(kTtype, "\x00xterm"s) + "pw"},
    {"an environment", subnegotiation(kNewEnviron, "\x00\x00USER\x01sysop\x03"s) + "pw"},
    {"a malformed environment", subnegotiation(kNewEnviron, "\x07\x02"s) + "pw"},
    {"server status", subnegotiation(kMssp, "\x01NAME\x02x"s) + "pw"},
    {"a ZMP frame, complete and not", subnegotiation(kZmp, "a\0b\0"s) + subnegotiation(kZmp, "a")},
    {"an empty subnegotiation", subnegotiation(kNaws, "") + "pw"},
    {"a subnegotiation for option code 255", subnegotiation(kExopl, "x") + "pw"},
    {"an escaped 255 before SE inside a subnegotiation",
     subnegotiation(kNaws, kIac + kIac + kSe + "x") + "pw"},
    {"a subnegotiation that fills the library's buffer exactly",
     subnegotiation(kTtype, std::string(16384, 'x')) + "pw"},
    {"a subnegotiation that never ends", kIac + kSb + kTtype + "pw\r\n"},
};

TEST(TelnetOracle, NamedStreams) {
  for (const Stream& s : kStreams) expectAgreement(s.bytes, s.says);
}

TEST(TelnetOracle, EveryCommandByteAfterIac) {
  for (int command = 0; command < 256; ++command) {
    expectAgreement("a" + kIac + std::string(1, static_cast<char>(command)) + "bc" + kIac + kSe,
                    "IAC " + std::to_string(command));
  }
}

// The option states: every sequence of up to three requests, each of the
// four verbs, over the options the door has and some it lacks.
TEST(TelnetOracle, EverySequenceOfThreeNegotiations) {
  std::vector<std::string> one;
  for (const std::string& verb : {kWill, kWont, kDo, kDont}) {
    for (const std::string& option : {kBinary, kEcho, kSga, kNaws, kCompress2, kExopl}) {
      one.push_back(kIac + verb + option);
    }
  }
  for (const std::string& a : one) {
    expectAgreement(a, "one request");
    for (const std::string& b : one) {
      expectAgreement(a + b, "two requests");
      for (const std::string& c : one) {
        const TelnetComparison r = compareWithOracle(a + b + c);
        ASSERT_TRUE(r.agree() && r.departure == OracleDeparture::kNone)
            << ::testing::PrintToString(a + b + c) << ": door answered "
            << ::testing::PrintToString(r.doorSent) << ", the library "
            << ::testing::PrintToString(r.oracleSent);
      }
    }
  }
}

// Random streams from a fixed seed, drawn mostly from the bytes that matter
// to the protocol so that sequences of them come up often.
TEST(TelnetOracle, RandomStreams) {
  const std::string alphabet = kIac + kIac + kIac + kIac + kWill + kWont + kDo + kDont + kSb + kSb +
                               kSe + kSe + kNop + kBinary + kEcho + kSga + kTtype + kNaws +
                               kCompress2 + "\r\n\0a"s;
  std::mt19937 random(1143);
  int whole = 0;
  const int kRounds = 20000;
  for (int round = 0; round < kRounds; ++round) {
    std::string stream(random() % 48, '\0');
    for (char& byte : stream) {
      byte = random() % 8 == 0 ? static_cast<char>(random() % 256)
                               : alphabet[random() % alphabet.size()];
    }
    const TelnetComparison c = compareWithOracle(stream);
    ASSERT_TRUE(c.agree()) << "stream " << ::testing::PrintToString(stream) << " (compared "
                           << c.compared << " bytes): door data "
                           << ::testing::PrintToString(c.doorData) << ", library data "
                           << ::testing::PrintToString(c.oracleData) << "; door answers "
                           << ::testing::PrintToString(c.doorSent) << ", library answers "
                           << ::testing::PrintToString(c.oracleSent);
    if (c.departure == OracleDeparture::kNone) ++whole;
  }
  EXPECT_GT(whole, kRounds / 2) << "most streams must be compared to their end";
}

// What the door makes of a whole stream, and what the library does.
std::string doorData(const std::string& stream) {
  telnetStart(TelnetMode::kNegotiating);
  std::string data;
  telnetReceive(stream.data(), stream.size(), &data);
  telnetStop();
  return data;
}
std::string libraryData(const std::string& stream) {
  TelnetOracle oracle;
  oracleStart(&oracle);
  oracleReceive(&oracle, stream.data(), stream.size());
  std::string data = oracle.data;
  oracleStop(&oracle);
  return data;
}

struct Departure {
  const char* says;
  std::string stream;
  OracleDeparture stop;     // where the comparison stops, if it does
  std::string libraryData;  // what the library leaves of the whole stream
  std::string doorData;
};

// Each row: a stream where the library departs, the data it leaves, and the
// data the door leaves instead. The two agree up to where the comparison
// stops, or over the whole stream once the library is given the commands
// inside subnegotiations as IAC IAC.
const Departure kDepartures[] = {
    {"an unasked-for compression start: the library inflates what follows",
     subnegotiation(kCompress2, "") + kCompressedSecret, OracleDeparture::kCompression, "secret",
     kCompressedSecret},
    {"a subnegotiation longer than the library's buffer: its rest is typed",
     "a" + subnegotiation(kNaws, std::string(16384, 'x') + "spill") + "b",
     OracleDeparture::kOverflow, "apillb", "ab"},
    {"a window size of 255 sent unescaped: the library types the rest of it",
     "a" + subnegotiation(kNaws, "\x00"s + kIac + "\x00\x18"s) + "b", OracleDeparture::kNone,
     "a\x18"
     "b",
     "ab"},
    {"a negotiation inside a subnegotiation: the library acts on it",
     "a" + kIac + kSb + kNaws + kIac + kWill + kSga + "x" + kIac + kSe + "b",
     OracleDeparture::kNone, "axb", "ab"},
};

TEST(TelnetOracle, WhereTheLibraryDepartsTheDoorDoesNot) {
  for (const Departure& d : kDepartures) {
    const TelnetComparison c = compareWithOracle(d.stream);
    EXPECT_EQ(c.departure, d.stop) << d.says;
    EXPECT_EQ(c.commandsRewritten, d.stop == OracleDeparture::kNone) << d.says;
    EXPECT_TRUE(c.agree()) << d.says;
    EXPECT_EQ(libraryData(d.stream), d.libraryData) << d.says;
    EXPECT_EQ(doorData(d.stream), d.doorData) << d.says;
  }
}

}  // namespace
