// The one message between the line's process and the judge, each way, as
// bytes: the line's process asks (its line is open, its prompt is due, an
// attempt with its try number, the run's record as it ended), the judge
// answers in one byte. Every byte the line's process sends may be a
// hostile one's: a message that is not exactly one of these reads as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "caller/run_outcome.h"

enum class Question : uint8_t {
  kLineOpen = 1,  // the caller's line is open: the judge's files made ready, its sandbox
  kPrompt = 2,    // the prompt is due: the lockout's look
  kAttempt = 3,   // an attempt typed, with its try number
  kRecord = 4,    // the run's ending decided (or a signal ends it): its record
};

enum class Answer : uint8_t {
  kNone = 0,  // none is sent (a record, or a message the judge will not take)
  kGoOn = 1,
  kRefusedAtOnce = 2,
  kRight = 3,
  kWrong = 4,
};

// The longest attempt and record cause a message carries.
constexpr size_t kMaxMessageAttempt = 20;
constexpr size_t kMaxMessageText = 240;

struct LineMessage {
  Question question = Question::kLineOpen;
  int tryNumber = 0;    // kAttempt: from 1
  std::string attempt;  // kAttempt: at most kMaxMessageAttempt bytes
  // kRecord: the ending's outcome, or the signal that ends the run
  // ("TERM"), and what the line's process noted for the record.
  RunOutcome outcome = RunOutcome::kRefused;
  std::string killedBy;
  std::string sandbox;  // "full", "partial", "none", or "" (the line never opened)
  std::string cause;
  int startupError = 0;
  int tries = 0;  // the try the line's process had begun
};

// The message as bytes; a text longer than its field allows is cut.
std::string encodeMessage(const LineMessage& message);
// True, with `message` filled, when `bytes` is exactly one message.
bool decodeMessage(const std::string& bytes, LineMessage* message);

std::string encodeAnswer(Answer answer);
// kNone for anything that is not one of the four answers.
Answer decodeAnswer(const std::string& bytes);
