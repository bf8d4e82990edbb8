// Masked password entry: the exact echo on both sides and what the attempt
// comes back as.
#include "caller/password_entry.h"

#include <gtest/gtest.h>

#include "platform/fake/fake.h"
#include "step/serial.h"
#include "step/step_events.h"

namespace {

struct Typing {
  const char* sentence;
  std::string mask;
  std::string callerBytes;             // one a tick from tick 1
  std::vector<std::string> localKeys;  // one a tick from tick 1
  std::string entry;
  std::string echo;  // what each side receives
};

const Typing kTypings[] = {
    {"six lower-case letters echo six masks and come back in capitals",
     "*",
     "abcdef\r",
     {},
     "ABCDEF",
     "******"},
    {"the 21st character is ignored",
     "*",
     std::string(21, 'a') + "\r",
     {},
     std::string(20, 'A'),
     std::string(20, '*')},
    {"a backspace with nothing typed echoes nothing", "*", "\b\r", {}, "", ""},
    {"a backspace erases one whole mask and one character",
     "<>",
     "abc\b\r",
     {},
     "AB",
     "<><><>\b \b\b \b"},
    {"an empty mask gives no echo", "", "abc\r", {}, "ABC", ""},
    {"Enter at once gives the empty attempt", "*", "\r", {}, "", ""},
    {"control characters other than backspace and Enter are ignored",
     "*",
     "\n\x01\x1b\x1f\r",
     {},
     "",
     ""},
    {"127 and 128 to 255 are characters", "*", "\x7f\x80\xff\r", {}, "\x7f\x80\xff", "***"},
    {"extended local keys are ignored", "*", "", {std::string("\0H", 2), "x", "\r"}, "X", "*"},
    {"a local key wins over a caller byte arriving with it", "*", "b", {"a", "", "\r"}, "AB", "**"},
};

class TypingTest : public ::testing::TestWithParam<Typing> {};

TEST_P(TypingTest, EchoesAndReturns) {
  const Typing& row = GetParam();
  fakeReset();
  resetStepEvents();
  ASSERT_TRUE(openPort(1));
  fakeLineAt(0, "typed ahead");
  for (size_t i = 0; i < row.callerBytes.size(); ++i)
    fakeLineAt(1 + static_cast<int64_t>(i), row.callerBytes.substr(i, 1));
  for (size_t i = 0; i < row.localKeys.size(); ++i)
    if (!row.localKeys[i].empty()) fakeKeyAt(1 + static_cast<int64_t>(i), row.localKeys[i]);

  EXPECT_EQ(readAttempt(row.mask), row.entry) << row.sentence;
  EXPECT_EQ(fakeRecord().remote, row.echo) << row.sentence;
  EXPECT_EQ(fakeRecord().localScreen, row.echo) << row.sentence;
  closePort();
}

INSTANTIATE_TEST_SUITE_P(Keys, TypingTest, ::testing::ValuesIn(kTypings));

TEST(EraseAttempt, ErasesByCharactersTypedAlternatingSides) {
  fakeReset();
  resetStepEvents();
  ASSERT_TRUE(openPort(1));
  eraseAttempt("ABC");
  std::vector<std::string> order;
  for (const auto& entry : fakeRecord().log)
    if (entry.second.rfind("send", 0) == 0 || entry.second.rfind("local", 0) == 0)
      order.push_back(entry.second);
  EXPECT_EQ(order, (std::vector<std::string>{"send \b\b\b", "local \b\b\b", "send    ", "local    ",
                                             "send \b\b\b", "local \b\b\b"}));
  closePort();
}

}  // namespace
