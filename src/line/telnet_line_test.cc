// The telnet protocol on a caller's socket, in both modes: what the caller's
// bytes leave as data, and what the door answers and sends.
#include "line/telnet_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string kIac = "\xff", kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kSb = "\xfa", kSe = "\xf0", kNop = "\xf1";
const std::string kBinary = "\x00"s, kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";
const std::string kCompress2 = "\x56";
// "secret" as a compressing client would send it (zlib's stream).
const std::string kCompressedSecret = "x\x9c+NM.J-\x01\x00\x08\xd1\x02\x87"s;

// A subnegotiation far longer than any buffer a parser might keep for one.
const std::string kLongSubnegotiation = kIac + kSb + kNaws + std::string(1 << 20, 'x') + kIac +
                                        kIac + std::string(1 << 20, 'y') + kIac + kSe;

struct ProtocolCase {
  const char* says;
  std::string received;
  std::string data;
  std::string answers;
};

// Decodes `received` on a fresh line in `mode`, whole or a byte at a time
// (the state carries across reads); answers what the door would send back,
// its offers left out.
std::string decode(TelnetMode mode, const std::string& received, bool bytewise,
                   std::string* answers) {
  telnetStart(mode);
  telnetOutgoing().clear();
  std::string data;
  if (bytewise) {
    for (char byte : received) telnetReceive(&byte, 1, &data);
  } else {
    telnetReceive(received.data(), received.size(), &data);
  }
  *answers = telnetOutgoing();
  telnetStop();
  return data;
}

void expectDecoded(TelnetMode mode, const ProtocolCase& c) {
  for (bool bytewise : {false, true}) {
    std::string answers;
    const std::string data = decode(mode, c.received, bytewise, &answers);
    const char* how = bytewise ? " (a byte at a time)" : "";
    EXPECT_EQ(data, c.data) << c.says << how;
    EXPECT_EQ(answers, c.answers) << c.says << how;
  }
}

// Each row: after the door's offers, the caller sends these bytes; the door
// keeps that data and answers that.
const ProtocolCase kNegotiatingCases[] = {
    {"plain bytes are data", "secret", "secret", ""},
    {"CR NUL is one CR", "ab\r\0cd"s, "ab\rcd", ""},
    {"CR LF is one CR", "ab\r\ncd", "ab\rcd", ""},
    {"a command between CR and LF leaves them one CR", "a\r" + kIac + kNop + "\nb", "a\rb", ""},
    {"a lone LF stays", "a\nb", "a\nb", ""},
    {"a doubled 0xFF is one data byte", "a" + kIac + kIac + "b",
     "a\xff"
     "b",
     ""},
    {"a command such as NOP is dropped", "se" + kIac + kNop + "cret", "secret", ""},
    {"a stray SE is dropped", "se" + kIac + kSe + "cret", "secret", ""},
    {"a subnegotiation is skipped whole, escaped 0xFF included",
     "a" + kIac + kSb + kNaws + "\x00\x50"s + kIac + kIac + "\x18" + kIac + kSe + "b", "ab", ""},
    {"an escaped 0xFF before SE does not end a subnegotiation",
     "a" + kIac + kSb + kNaws + kIac + kIac + kSe + "x" + kIac + kSe + "b", "ab", ""},
    {"the byte after SB is the option's code, even 0xFF",
     "a" + kIac + kSb + kIac + kSe + "x" + kIac + kSe + "b", "ab", ""},
    {"a command inside a subnegotiation does not end it, nor is it acted on",
     "a" + kIac + kSb + kNaws + "\x00"s + kIac + "\x00\x18"s + kIac + kWill + kSga + "z" + kIac +
         kSe + "b",
     "ab", ""},
    {"a subnegotiation of two MiB is skipped whole", kLongSubnegotiation + "pw", "pw", ""},
    {"a subnegotiation that never ends keeps everything after it out", kIac + kSb + kTtype + "pw",
     "", ""},
    {"accepting the door's offers needs no answer", kIac + kDo + kEcho + kIac + kDo + kSga, "", ""},
    {"an option the door lacks is refused", kIac + kDo + kTtype, "", kIac + kWont + kTtype},
    {"binary is accepted when asked for", kIac + kDo + kBinary, "", kIac + kWill + kBinary},
    {"the caller's binary is accepted", kIac + kWill + kBinary, "", kIac + kDo + kBinary},
    {"the caller's window size is refused", kIac + kWill + kNaws, "", kIac + kDont + kNaws},
    {"the caller's echo is refused, so the password never shows", kIac + kWill + kEcho, "",
     kIac + kDont + kEcho},
    {"the caller may suppress go-ahead", kIac + kWill + kSga, "", kIac + kDo + kSga},
    {"a refusal of an offer is taken without a word", kIac + kDont + kEcho, "", ""},
    {"a refusal of an option that is off is taken without a word",
     kIac + kWont + kNaws + kIac + kDont + kTtype, "", ""},
    {"an echo switched off after it was on is confirmed", kIac + kDo + kEcho + kIac + kDont + kEcho,
     "", kIac + kWont + kEcho},
    {"an echo asked for again after it was refused is offered again",
     kIac + kDont + kEcho + kIac + kDo + kEcho, "", kIac + kWill + kEcho},
    {"a request repeated in the same state gets no second answer",
     kIac + kWill + kSga + kIac + kWill + kSga, "", kIac + kDo + kSga},
    {"a refused request asked again is refused again, once each",
     kIac + kWill + kNaws + kIac + kWill + kNaws, "", kIac + kDont + kNaws + kIac + kDont + kNaws},
    {"the caller's compression is refused", kIac + kWill + kCompress2, "",
     kIac + kDont + kCompress2},
    {"compression for the door's side is refused", kIac + kDo + kCompress2, "",
     kIac + kWont + kCompress2},
    {"a compression start never offered starts nothing: what follows is data as it stands",
     kIac + kSb + kCompress2 + kIac + kSe + kCompressedSecret, kCompressedSecret, ""},
};

TEST(Telnet, TheDoorOffersEchoAndSuppressGoAheadFirst) {
  telnetStart(TelnetMode::kNegotiating);
  EXPECT_EQ(telnetOutgoing(), kIac + kWill + kEcho + kIac + kWill + kSga);
  telnetStop();
  EXPECT_EQ(telnetOutgoing(), "");
}

TEST(Telnet, ReceivedBytesAndAnswers) {
  for (const ProtocolCase& c : kNegotiatingCases) expectDecoded(TelnetMode::kNegotiating, c);
}

TEST(Telnet, SentBytesHaveEach0xFFDoubled) {
  telnetStart(TelnetMode::kNegotiating);
  std::string wire;
  telnetEncode(
      "a\xff"
      "b\xff",
      &wire);
  EXPECT_EQ(wire,
            "a\xff\xff"
            "b\xff\xff");
  // Whatever the caller asked for or started, the door's bytes stay as they
  // were: nothing of its output is ever compressed.
  const std::string asked = kIac + kDo + kCompress2 + kIac + kSb + kCompress2 + kIac + kSe;
  std::string data;
  telnetReceive(asked.data(), asked.size(), &data);
  wire.clear();
  telnetEncode("abc", &wire);
  EXPECT_EQ(wire, "abc");
  telnetStop();
  wire.clear();
  telnetEncode("a\xff", &wire);
  EXPECT_EQ(wire, "a\xff") << "no protocol, no escaping";
}

TEST(Telnet, ACallerWhoKeepsAskingWithoutReadingFillsTheQueueOnlyToItsBound) {
  telnetStart(TelnetMode::kNegotiating);
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += kIac + kWill + kNaws;
  std::string data;
  telnetReceive(flood.data(), flood.size(), &data);
  EXPECT_LE(telnetOutgoing().size(), kTelnetMaxQueued);
  EXPECT_EQ(telnetOutgoing().size() % 3, 0u) << "only whole answers are queued";
  // Once the line has taken the queue, the next request is answered.
  telnetOutgoing().clear();
  const std::string again = kIac + kDo + kBinary;
  telnetReceive(again.data(), again.size(), &data);
  EXPECT_EQ(telnetOutgoing(), kIac + kWill + kBinary);
  EXPECT_EQ(data, "");
  telnetStop();
}

// Each row: on a line whose host already speaks telnet with the caller, the
// host relays these bytes; the door keeps that data and answers nothing.
const ProtocolCase kPlainCases[] = {
    {"plain bytes are data", "secret", "secret", ""},
    {"CR NUL and CR LF stay as the host relays them", "a\r\0b\r\nc"s, "a\r\0b\r\nc"s, ""},
    {"an escaped 0xFF is one data byte", "a" + kIac + kIac + "b",
     "a\xff"
     "b",
     ""},
    {"a negotiation is dropped and not answered",
     "se" + kIac + kWill + kEcho + kIac + kDo + kTtype + kIac + kDont + kSga + "cret", "secret",
     ""},
    {"a command is dropped", "se" + kIac + kNop + "cret", "secret", ""},
    {"a subnegotiation is dropped whole, escaped 0xFF included",
     "a" + kIac + kSb + kNaws + "\x00\x50"s + kIac + kIac + "\x18" + kIac + kSe + "b", "ab", ""},
    {"a compression start starts nothing", kIac + kSb + kCompress2 + kIac + kSe + kCompressedSecret,
     kCompressedSecret, ""},
    {"a subnegotiation of two MiB is dropped whole", kLongSubnegotiation + "pw", "pw", ""},
};

TEST(TelnetPlain, NothingIsOfferedAndNothingEscaped) {
  telnetStart(TelnetMode::kPlain);
  EXPECT_EQ(telnetOutgoing(), "");
  std::string wire;
  telnetEncode("a\xff\r\n", &wire);
  EXPECT_EQ(wire, "a\xff\r\n");
  telnetStop();
}

TEST(TelnetPlain, ReceivedBytesLoseTheirCommands) {
  for (const ProtocolCase& c : kPlainCases) expectDecoded(TelnetMode::kPlain, c);
}

}  // namespace
