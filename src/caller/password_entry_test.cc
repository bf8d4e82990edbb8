// Masked password entry: the exact echo on both sides and what the attempt
// comes back as.
#include "caller/password_entry.h"

#include <gtest/gtest.h>

#include "line/serial.h"
#include "platform/fake/fake.h"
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
     "\x01"
     "a\x1b\x1f\r",
     {},
     "A",
     "*"},
    {"a lone LF is Enter, as a relay in line mode sends it", "*", "ab\n", {}, "AB", "**"},
    {"Enter on the local keyboard as LF, as a console in line mode gives it",
     "*",
     "",
     {"a", "\n"},
     "A",
     "*"},
    {"127 and 128 to 255 are characters", "*", "\x7f\x80\xff\r", {}, "\x7f\x80\xff", "***"},
    {"extended local keys are ignored", "*", "", {std::string("\0H", 2), "x", "\r"}, "X", "*"},
    {"a local key wins over a caller byte arriving with it", "*", "b", {"a", "", "\r"}, "AB", "**"},
};

class TypingTest : public ::testing::TestWithParam<Typing> {};

TEST_P(TypingTest, EchoesAndReturns) {
  const Typing& row = GetParam();
  fakeReset();
  resetStepEvents();
  resetPasswordEntry();
  ASSERT_TRUE(openPort(1));
  fakeLineAt(0, "typed ahead");
  dropTypeAhead();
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

// Enter as each kind of client ends it, over several attempts: each row's
// bytes arrive one a tick, and every attempt that ends is listed.
struct Enters {
  const char* sentence;
  std::string callerBytes;
  std::vector<std::string> attempts;
};

const Enters kEnters[] = {
    {"CR ends each attempt", "ab\rcd\r", {"AB", "CD"}},
    {"LF ends each attempt", "ab\ncd\n", {"AB", "CD"}},
    {"CR LF ends one attempt, not a second empty one", "ab\r\ncd\r\n", {"AB", "CD"}},
    {"LF CR ends one attempt too", "ab\n\rcd\n\r", {"AB", "CD"}},
    {"two CRs are two Enters: the second gives the empty attempt", "ab\r\rcd\r", {"AB", "", "CD"}},
    {"CR LF LF: the second LF is an Enter of its own", "ab\r\n\ncd\r", {"AB", "", "CD"}},
    {"only the very next key completes a pair", "ab\rc\nd\r", {"AB", "C", "D"}},
};

class EnterTest : public ::testing::TestWithParam<Enters> {};

TEST_P(EnterTest, EachEnterEndsOneAttempt) {
  const Enters& row = GetParam();
  fakeReset();
  resetStepEvents();
  resetPasswordEntry();
  ASSERT_TRUE(openPort(1));
  for (size_t i = 0; i < row.callerBytes.size(); ++i)
    fakeLineAt(1 + static_cast<int64_t>(i), row.callerBytes.substr(i, 1));
  std::vector<std::string> attempts;
  for (size_t i = 0; i < row.attempts.size(); ++i) attempts.push_back(readAttempt("*"));
  EXPECT_EQ(attempts, row.attempts) << row.sentence;
  // Nothing is left that would end one more attempt.
  fakeLineAt(fakeTick() + 1, "z\r");
  EXPECT_EQ(readAttempt("*"), "Z") << row.sentence;
  closePort();
}

INSTANTIATE_TEST_SUITE_P(Pairs, EnterTest, ::testing::ValuesIn(kEnters));

// What the caller sent before the prompt or an erase began to go out is
// dropped; an answer sent once it had begun is the attempt, even when all
// of it is in before the attempt starts listening.
struct Answering {
  const char* sentence;
  bool afterErase;  // the output that asks for the answer is a wrong try's erase
};

const Answering kAnswerings[] = {
    {"an answer in before the attempt listens, after the prompt began, is kept", false},
    {"an answer in before the attempt listens, after the erase began, is kept", true},
};

class AnswerTest : public ::testing::TestWithParam<Answering> {};

TEST_P(AnswerTest, OnlyWhatCameBeforeTheOutputIsDropped) {
  const Answering& row = GetParam();
  fakeReset();
  resetStepEvents();
  resetPasswordEntry();
  ASSERT_TRUE(openPort(1));
  fakeLineAt(0, "ahead");
  if (row.afterErase) {
    eraseAttempt("NOPE");
  } else {
    dropTypeAhead();
  }
  // The whole answer, in while the output still goes out.
  fakeLineAt(0, "quick\r");
  EXPECT_EQ(readAttempt("*"), "QUICK") << row.sentence;
  closePort();
}

INSTANTIATE_TEST_SUITE_P(Output, AnswerTest, ::testing::ValuesIn(kAnswerings));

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
