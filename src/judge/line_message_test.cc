// What the judge reads as a message: exactly one of the four, every field
// within its bounds, nothing after the last.
#include "judge/line_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LineMessage messageOf(Question question) {
  LineMessage message;
  message.question = question;
  return message;
}

// Builds a message from numbers, so that zero bytes can stand anywhere in it; a plain string
// literal would end at the first.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// `message` is the result expected of decodeMessage; the fields it fills are checked in the second
// test.
struct Reading {
  const char* sentence;
  std::string bytes;
  bool message;
};

// The refused rows mostly stand beside an accepted one that differs little, such as twenty
// characters and twenty-one, so a failure points at one check. In the records the bytes after the
// 4 are outcome, start-up error and try, then a length for each text.
const Reading kReadings[] = {
    {"the line is open", bytes({1}), true},
    {"the prompt is due", bytes({2}), true},
    {"a question with a byte after it", bytes({2, 0}), false},
    {"an attempt of twenty characters", bytes({3, 1}) + std::string(20, 'A'), true},
    {"an attempt of twenty-one", bytes({3, 1}) + std::string(21, 'A'), false},
    {"an attempt without its try number", bytes({3}), false},
    {"a record, its three texts empty", bytes({4, 2, 0, 1, 0, 0, 0}), true},
    {"a record with a byte after its last text", bytes({4, 2, 0, 1, 0, 0, 0, 9}), false},
    {"a record whose text runs past the message", bytes({4, 2, 0, 1, 0, 0, 5, 'a'}), false},
    {"a record of an outcome no run has", bytes({4, 9, 0, 1, 0, 0, 0}), false},
    {"no question at all", bytes({0}), false},
};

TEST(LineMessage, OnlyWholeMessagesWithinTheirBoundsRead) {
  for (const Reading& row : kReadings) {
    LineMessage message;
    EXPECT_EQ(decodeMessage(row.bytes, &message), row.message) << row.sentence;
  }
}

TEST(LineMessage, ARecordReadsBackAsSentAndAnAttemptIsCutToTwenty) {
  LineMessage record = messageOf(Question::kRecord);
  record.outcome = RunOutcome::kHungUp;
  record.killedBy = "HUP";
  record.sandbox = "partial";
  // Longer than the field allows: encodeMessage cuts it to 240, and the record still reads as
  // whole.
  record.cause = std::string(300, 'c');
  record.tries = 2;
  LineMessage read;
  ASSERT_TRUE(decodeMessage(encodeMessage(record), &read));
  EXPECT_EQ(read.outcome, RunOutcome::kHungUp);
  EXPECT_EQ(read.killedBy, "HUP");
  EXPECT_EQ(read.sandbox, "partial");
  EXPECT_EQ(read.cause, std::string(kMaxMessageText, 'c'));
  EXPECT_EQ(read.tries, 2);

  LineMessage attempt = messageOf(Question::kAttempt);
  attempt.tryNumber = 3;
  attempt.attempt = std::string(25, 'X');
  // `read` still holds the record from above, which decodeMessage clears before it fills in the
  // attempt. The cut to twenty happens in encoding; sent at its full 25 bytes, the attempt would
  // be refused and not shortened.
  ASSERT_TRUE(decodeMessage(encodeMessage(attempt), &read));
  EXPECT_EQ(read.attempt, std::string(kMaxMessageAttempt, 'X'));
  EXPECT_EQ(decodeAnswer(encodeAnswer(Answer::kRight)), Answer::kRight);
  // One byte, as an answer should be, but above kWrong, which is 4; so it is the range that
  // refuses it and not the length.
  EXPECT_EQ(decodeAnswer(bytes({7})), Answer::kNone);
}

}  // namespace
