// Byte 0 is the question; an attempt is its try number, then its bytes; a
// record is its outcome, its start-up error number, its try, then three texts
// (signal, sandbox, cause), each a length byte and its bytes. Nothing may
// follow the last field.
#include "judge/line_message.h"

#include <cstddef>
#include <string>

namespace {

// The length goes into one byte, so `limit` must not exceed 255; the limits used are 16 and 240. A
// cause of 300 bytes is written as the byte 240 and its first 240 bytes.
void putText(std::string& out, const std::string& text, size_t limit) {
  const size_t length = text.size() < limit ? text.size() : limit;
  out += static_cast<char>(length);
  out.append(text, 0, length);
}

// Reads the text at `*at` and moves `*at` past it, so that calls can follow one another. On
// failure neither `*at` nor `*text` changes.
bool takeText(const std::string& in, size_t* at, size_t limit, std::string* text) {
  if (*at >= in.size()) return false;
  const size_t length = static_cast<unsigned char>(in[*at]);
  // The check above keeps `*at` below the size, so the subtraction cannot wrap. With 8 bytes,
  // `*at` 6 and a length of 5, just 8 - 6 - 1 = 1 byte is left and the text is refused.
  if (length > limit || in.size() - *at - 1 < length) return false;
  text->assign(in, *at + 1, length);
  *at += 1 + length;
  return true;
}

// Asked before the byte is cast to a RunOutcome. It relies on kLetThrough being the lowest outcome
// and kStartupError the highest; one added outside them would be refused.
bool knownOutcome(int value) {
  return value >= static_cast<int>(RunOutcome::kLetThrough) &&
         value <= static_cast<int>(RunOutcome::kStartupError);
}

}  // namespace

std::string encodeMessage(const LineMessage& message) {
  std::string out(1, static_cast<char>(message.question));
  switch (message.question) {
    case Question::kLineOpen:
    case Question::kPrompt:
      break;
    case Question::kAttempt:
      out += static_cast<char>(message.tryNumber);
      // No length byte is needed, as the attempt runs to the end of the message.
      out.append(message.attempt, 0, kMaxMessageAttempt);
      break;
    case Question::kRecord:
      // Each number takes one byte and is read back unsigned, so only 0 to 255 come back as sent.
      out += static_cast<char>(message.outcome);
      out += static_cast<char>(message.startupError);
      out += static_cast<char>(message.tries);
      putText(out, message.killedBy, 16);
      putText(out, message.sandbox, 16);
      putText(out, message.cause, kMaxMessageText);
      break;
  }
  return out;
}

// The message is reset first, so nothing of an earlier reading stays. After false it may be partly
// filled, and its fields mean nothing.
bool decodeMessage(const std::string& bytes, LineMessage* message) {
  *message = LineMessage{};
  if (bytes.empty()) return false;
  const int question = static_cast<unsigned char>(bytes[0]);
  switch (question) {
    case static_cast<int>(Question::kLineOpen):
    case static_cast<int>(Question::kPrompt):
      message->question = static_cast<Question>(question);
      return bytes.size() == 1;
    case static_cast<int>(Question::kAttempt):
      // The order matters: a size below 2 would make the subtraction wrap. An empty attempt, 2
      // bytes in all, is accepted.
      if (bytes.size() < 2 || bytes.size() - 2 > kMaxMessageAttempt) return false;
      message->question = Question::kAttempt;
      message->tryNumber = static_cast<unsigned char>(bytes[1]);
      message->attempt.assign(bytes, 2, std::string::npos);
      return true;
    case static_cast<int>(Question::kRecord): {
      if (bytes.size() < 4 || !knownOutcome(static_cast<unsigned char>(bytes[1]))) return false;
      message->question = Question::kRecord;
      message->outcome = static_cast<RunOutcome>(static_cast<unsigned char>(bytes[1]));
      message->startupError = static_cast<unsigned char>(bytes[2]);
      message->tries = static_cast<unsigned char>(bytes[3]);
      size_t at = 4;
      // The texts are read left to right, each from where the last one ended. Three empty ones
      // move `at` from 4 to 7, which must then be the message's size.
      return takeText(bytes, &at, 16, &message->killedBy) &&
             takeText(bytes, &at, 16, &message->sandbox) &&
             takeText(bytes, &at, kMaxMessageText, &message->cause) && at == bytes.size();
    }
    default:
      return false;
  }
}

std::string encodeAnswer(Answer answer) { return std::string(1, static_cast<char>(answer)); }

Answer decodeAnswer(const std::string& bytes) {
  if (bytes.size() != 1) return Answer::kNone;
  const int value = static_cast<unsigned char>(bytes[0]);
  // A zero byte falls below kGoOn and so reads as kNone too.
  if (value < static_cast<int>(Answer::kGoOn) || value > static_cast<int>(Answer::kWrong))
    return Answer::kNone;
  return static_cast<Answer>(value);
}
