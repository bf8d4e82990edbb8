#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

std::string ext(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

Keys decode(const std::string& bytes, bool thenTimeout, unsigned char erase = 127,
            bool sequences = true) {
  KeyDecoder d;
  d.erase = erase;
  d.sequences = sequences;
  for (unsigned char byte : bytes) feedKeyByte(d, byte);
  if (thenTimeout) keyTimeout(d);
  Keys keys;
  for (std::string key = takeKey(d); !key.empty(); key = takeKey(d)) keys.push_back(key);
  return keys;
}

struct Row {
  const char* sentence;
  std::string bytes;
  Keys keys;
};

void check(const std::vector<Row>& rows, bool thenTimeout) {
  for (const Row& row : rows) EXPECT_EQ(decode(row.bytes, thenTimeout), row.keys) << row.sentence;
}

TEST(KeyDecoder, OrdinaryBytesAreOneCharacterKeys) {
  check(
      {
          {"a letter is itself", "a", {"a"}},
          {"Enter is carriage return", "\r", {"\r"}},
          {"Ctrl-C reaches the door as character 3", "\x03", {"\x03"}},
          {"a byte above 127 is itself", "\x82", {"\x82"}},
          {"several bytes are several keys in order", "ab1", {"a", "b", "1"}},
          {"the erase character is Backspace", "\x7f", {"\b"}},
          {"Ctrl-H is Backspace too", "\b", {"\b"}},
          {"a zero byte is dropped", std::string("a\0b", 3), {"a", "b"}},
          {"character 253 is dropped",
           "a\xfd"
           "b",
           {"a", "b"}},
      },
      false);
}

TEST(KeyDecoder, CursorAndEditingKeysBecomeOneExtendedKey) {
  check(
      {
          {"xterm Up", "\x1b[A", {ext(72)}},
          {"xterm Down", "\x1b[B", {ext(80)}},
          {"xterm Right", "\x1b[C", {ext(77)}},
          {"xterm Left", "\x1b[D", {ext(75)}},
          {"application-mode Up", "\x1bOA", {ext(72)}},
          {"Ctrl-Up with xterm's modifier parameter", "\x1b[1;5A", {ext(72)}},
          {"rxvt Shift-Left", "\x1b[d", {ext(75)}},
          {"rxvt Ctrl-Right", "\x1bOc", {ext(77)}},
          {"xterm Home", "\x1b[H", {ext(71)}},
          {"xterm End", "\x1b[F", {ext(79)}},
          {"application-mode Home", "\x1bOH", {ext(71)}},
          {"VT220 and Linux console Home", "\x1b[1~", {ext(71)}},
          {"VT220 and Linux console End", "\x1b[4~", {ext(79)}},
          {"rxvt Home", "\x1b[7~", {ext(71)}},
          {"rxvt End", "\x1b[8~", {ext(79)}},
          {"Insert", "\x1b[2~", {ext(82)}},
          {"Delete", "\x1b[3~", {ext(83)}},
          {"Ctrl-Delete with a modifier", "\x1b[3;5~", {ext(83)}},
          {"rxvt Shift-Delete ends in $", "\x1b[3$", {ext(83)}},
          {"rxvt Ctrl-Delete ends in ^", "\x1b[3^", {ext(83)}},
          {"Page Up", "\x1b[5~", {ext(73)}},
          {"Page Down", "\x1b[6~", {ext(81)}},
          {"Shift-Tab", "\x1b[Z", {ext(15)}},
      },
      false);
}

TEST(KeyDecoder, FunctionKeysInEveryTerminalsFormBecomeTheirScanCodes) {
  check(
      {
          {"xterm F1", "\x1bOP", {ext(59)}},
          {"xterm F4", "\x1bOS", {ext(62)}},
          {"xterm Ctrl-F1", "\x1b[1;5P", {ext(59)}},
          {"VT220 F1", "\x1b[11~", {ext(59)}},
          {"VT220 F5", "\x1b[15~", {ext(63)}},
          {"F6", "\x1b[17~", {ext(64)}},
          {"F10", "\x1b[21~", {ext(68)}},
          {"F11", "\x1b[23~", {ext(133)}},
          {"F12", "\x1b[24~", {ext(134)}},
          {"Shift-F12 with a modifier", "\x1b[24;2~", {ext(134)}},
          {"Linux console F1", "\x1b[[A", {ext(59)}},
          {"Linux console F5", "\x1b[[E", {ext(63)}},
      },
      false);
}

TEST(KeyDecoder, AltWithALetterOrDigitIsTheAltKey) {
  check(
      {
          {"Alt-Q", "\x1bq", {ext(16)}},
          {"Alt-A",
           "\x1b"
           "a",
           {ext(30)}},
          {"Alt-M", "\x1bm", {ext(50)}},
          {"Alt-Shift-X gives the Alt-X scan code", "\x1bX", {ext(45)}},
          {"Alt-1",
           "\x1b"
           "1",
           {ext(120)}},
          {"Alt-0",
           "\x1b"
           "0",
           {ext(129)}},
      },
      false);
}

TEST(KeyDecoder, UnknownOrBrokenSequencesLeaveNoOrdinaryCharacters) {
  check(
      {
          {"an unknown numbered key is dropped whole", "\x1b[99~x", {"x"}},
          {"a private sequence is dropped whole", "\x1b[?1;2cx", {"x"}},
          {"an unknown final letter is dropped whole", "\x1b[1;5Xx", {"x"}},
          {"bracketed-paste marks are dropped, the text kept", "\x1b[200~hi\x1b[201~", {"h", "i"}},
          {"an overlong sequence is dropped whole", "\x1b[1;2;3;4;5;6;7;8;9;1A", {}},
          {"a key number of 2^32 + 23 names no key, however it would wrap",
           "\x1b[4294967319~x",
           {"x"}},
          {"sixteen nines name no key", "\x1b[9999999999999999~x", {"x"}},
          {"leading zeros still name the key", "\x1b[0000000000000023~", {ext(133)}},
          {"a control byte cuts a sequence off and counts itself", "\x1b[1\r", {"\r"}},
          {"ESC cuts a sequence off and starts a new one", "\x1b[1\x1b[B", {ext(80)}},
          {"keypad digits in application mode are characters", "\x1bOq\x1bOp", {"1", "0"}},
          {"keypad Enter in application mode is Enter", "\x1bOM", {"\r"}},
      },
      false);
}

TEST(KeyDecoder, ALoneEscIsKey27OnlyOnceTheShortWaitHasPassed) {
  check(
      {
          {"an ESC with nothing behind it waits", "\x1b", {}},
          {"ESC [ with nothing behind it waits", "\x1b[", {}},
          {"ESC [ 1 ; 5 with nothing behind it waits", "\x1b[1;5", {}},
      },
      false);
  check(
      {
          {"a lone ESC is key 27", "\x1b", {"\x1b"}},
          {"a sequence cut short by the wait is dropped", "\x1b[1;5", {}},
          {"ESC O cut short is dropped", "\x1bO", {}},
          {"a key before the lone ESC comes first", "a\x1b", {"a", "\x1b"}},
          {"two ESCs are two keys", "\x1b\x1b", {"\x1b", "\x1b"}},
          {"ESC then Enter is key 27 and Enter", "\x1b\r", {"\x1b", "\r"}},
          {"ESC then Backspace is key 27 and Backspace", "\x1b\x7f", {"\x1b", "\b"}},
          {"ESC then a space is key 27 and the space", "\x1b ", {"\x1b", " "}},
          {"ESC before a sequence is key 27 and the key", "\x1b\x1b[A", {"\x1b", ext(72)}},
      },
      true);
}

TEST(KeyDecoder, PendingSaysWhenTheShortWaitMatters) {
  KeyDecoder d;
  EXPECT_FALSE(keySequencePending(d));
  feedKeyByte(d, 0x1b);
  EXPECT_TRUE(keySequencePending(d));
  feedKeyByte(d, '[');
  EXPECT_TRUE(keySequencePending(d));
  feedKeyByte(d, 'A');
  EXPECT_FALSE(keySequencePending(d));
  EXPECT_EQ(takeKey(d), ext(72));
  EXPECT_EQ(takeKey(d), "");
}

TEST(KeyDecoder, TheErasePassedInIsTheOneMapped) {
  EXPECT_EQ(decode("\x7f", false, 8), Keys{"\x7f"}) << "DEL with ^H as erase is itself";
  EXPECT_EQ(decode("\x7f", false, 0), Keys{"\x7f"}) << "no erase character maps nothing";
}

TEST(KeyDecoder, InputThatIsNotATerminalGivesItsBytesAsKeys) {
  EXPECT_EQ(decode("\x1b[A\x7f", true, 127, false), (Keys{"\x1b", "[", "A", "\x7f"}));
  EXPECT_EQ(decode(std::string("\0\xfdx", 3), true, 127, false), Keys{"x"})
      << "zero and 253 are dropped all the same";
}

}  // namespace
