// The codes are computed afresh for each attempt and wiped once compared;
// nothing of them outlives the comparison.
#include "files/one_time_code.h"

#include <cstdint>
#include <string>

#include "base/same_bytes.h"
#include "base/wipe.h"
#include "files/totp_hmac.h"

namespace {

// The step count as the HMAC takes it: eight bytes, most significant first.
std::string counterBytes(int64_t step) {
  std::string bytes(8, '\0');
  uint64_t value = static_cast<uint64_t>(step);
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

}  // namespace

int64_t codeStep(const OneTimeKey& key, int64_t seconds) {
  // Floor division, so a moment before 1970 still falls in its own step.
  const int64_t period = key.period;
  int64_t step = seconds / period;
  if (seconds % period < 0) --step;
  return step;
}

bool oneTimeCode(const OneTimeKey& key, int64_t step, std::string* code, std::string* failure) {
  std::string digest;
  if (!hmacDigest(key.algorithm, key.secret, counterBytes(step), &digest, failure)) return false;
  // Dynamic truncation: four bytes from where the last byte's low half
  // points, without the top bit.
  const size_t offset = static_cast<unsigned char>(digest.back()) & 0x0F;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(digest[offset + i]);
  value &= 0x7FFFFFFF;
  wipeText(digest);
  uint32_t modulus = 1;
  for (int i = 0; i < key.digits; ++i) modulus *= 10;
  value %= modulus;
  std::string text(static_cast<size_t>(key.digits), '0');
  for (int i = key.digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  wipeText(*code);
  *code = text;
  wipeText(text);
  return true;
}

bool matchCode(const OneTimeKey& key, const std::string& attempt, int64_t now, CodeMatch* match,
               std::string* failure) {
  const int64_t current = codeStep(key, now);
  CodeMatch found;
  std::string typed;
  typed.reserve(attempt.size());
  for (char c : attempt)
    if (c != ' ') typed += c;
  std::string code;
  for (int64_t step = current - 1; step <= current + 1; ++step) {
    if (!oneTimeCode(key, step, &code, failure)) {
      wipeText(typed);
      return false;
    }
    // No early way out: the latest step that matches is kept.
    if (sameInConstantTime(code, typed)) {
      found.matched = true;
      found.step = step;
    }
  }
  wipeText(code);
  wipeText(typed);
  *match = found;
  return true;
}

bool keyRecordName(const OneTimeKey& key, std::string* name, std::string* failure) {
  static const char kHex[] = "0123456789abcdef";
  // The secret alone names the key: the same secret read with another
  // length of code, period or hash at another gate still gives codes a
  // replay could use there (a code of 6 digits is the end of one of 8), so
  // every gate that holds it keeps one record.
  const std::string label = "tolvane one-time code record";
  std::string digest;
  if (!hmacDigest(HmacAlgorithm::kSha256, key.secret, label, &digest, failure)) return false;
  std::string text;
  for (size_t i = 0; i < 16; ++i) {
    const unsigned char byte = static_cast<unsigned char>(digest[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  *name = text;
  return true;
}
