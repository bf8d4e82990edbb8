// The telnet protocol the Windows line speaks on a caller's socket: what
// the caller's bytes leave as data, and what the door answers.
#include <gtest/gtest.h>

#include <string>

#include "platform/telnet_line.h"

namespace {

using namespace std::string_literals;

const std::string kIac = "\xff", kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kSb = "\xfa", kSe = "\xf0", kNop = "\xf1";
const std::string kBinary = "\x00"s, kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";

struct ProtocolCase {
  const char* says;
  std::string received;
  std::string data;
  std::string answers;
};

// Each row: after the door's offers, the caller sends these bytes; the door
// keeps that data and answers that.
const ProtocolCase kCases[] = {
    {"plain bytes are data", "secret", "secret", ""},
    {"CR NUL is one CR", "ab\r\0cd"s, "ab\rcd", ""},
    {"CR LF is one CR", "ab\r\ncd", "ab\rcd", ""},
    {"a lone LF stays", "a\nb", "a\nb", ""},
    {"a doubled 0xFF is one data byte", "a" + kIac + kIac + "b",
     "a\xff"
     "b",
     ""},
    {"a command such as NOP is dropped", "se" + kIac + kNop + "cret", "secret", ""},
    {"a subnegotiation is skipped whole, escaped 0xFF included",
     "a" + kIac + kSb + kNaws + "\x00\x50"s + kIac + kIac + "\x18" + kIac + kSe + "b", "ab", ""},
    {"accepting the door's offers needs no answer", kIac + kDo + kEcho + kIac + kDo + kSga, "", ""},
    {"an option the door lacks is refused", kIac + kDo + kTtype, "", kIac + kWont + kTtype},
    {"binary is accepted when asked for", kIac + kDo + kBinary, "", kIac + kWill + kBinary},
    {"the caller's window size is refused", kIac + kWill + kNaws, "", kIac + kDont + kNaws},
    {"the caller's echo is refused, so the password never shows", kIac + kWill + kEcho, "",
     kIac + kDont + kEcho},
    {"the caller may suppress go-ahead", kIac + kWill + kSga, "", kIac + kDo + kSga},
    {"a refusal of an offer is taken without a word", kIac + kDont + kEcho, "", ""},
    {"an echo switched off after it was on is confirmed", kIac + kDo + kEcho + kIac + kDont + kEcho,
     "", kIac + kWont + kEcho},
    {"a request repeated in the same state gets no second answer",
     kIac + kWill + kSga + kIac + kWill + kSga, "", kIac + kDo + kSga},
};

TEST(TelnetWin32, TheDoorOffersEchoAndSuppressGoAheadFirst) {
  telnetStart();
  EXPECT_EQ(telnetOutgoing(), kIac + kWill + kEcho + kIac + kWill + kSga);
  telnetStop();
  EXPECT_EQ(telnetOutgoing(), "");
}

TEST(TelnetWin32, ReceivedBytesAndAnswers) {
  for (const ProtocolCase& c : kCases) {
    // Whole, and a byte at a time: the state carries across reads.
    for (bool bytewise : {false, true}) {
      telnetStart();
      telnetOutgoing().clear();
      std::string data;
      if (bytewise) {
        for (char byte : c.received) telnetReceive(&byte, 1, &data);
      } else {
        telnetReceive(c.received.data(), c.received.size(), &data);
      }
      EXPECT_EQ(data, c.data) << c.says << (bytewise ? " (a byte at a time)" : "");
      EXPECT_EQ(telnetOutgoing(), c.answers) << c.says << (bytewise ? " (a byte at a time)" : "");
    }
  }
  telnetStop();
}

TEST(TelnetWin32, SentBytesHaveEach0xFFDoubled) {
  telnetStart();
  std::string wire;
  telnetEncode(
      "a\xff"
      "b\xff",
      &wire);
  EXPECT_EQ(wire,
            "a\xff\xff"
            "b\xff\xff");
  telnetStop();
  wire.clear();
  telnetEncode("a\xff", &wire);
  EXPECT_EQ(wire, "a\xff") << "no protocol, no escaping";
}

}  // namespace
