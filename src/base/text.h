// The small text rules the door applies byte by byte, whatever the system's
// locale would say: upper-casing (the command tail, the local-run answer,
// the graphics flags, the caller's keys, the lockout's names), trimming
// blanks off a field, and reading a run of plain decimal digits. The door,
// its tools and the tests all take them from here, so that what a sysop's
// tool makes and what a test expects is what the door does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// a to z only: every other byte, code page 437's accented letters and
// anything above 127 included, stays as it is.
inline char upperCased(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperCased(std::string text) {
  for (char& c : text) c = upperCased(c);
  return text;
}

// `text` without the bytes of `blanks` at either end.
inline std::string trimmed(const std::string& text, const char* blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` is one or more of 0 to 9 and nothing else: no sign, no
// blank.
inline bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

// The value of `digits` when they are 1 to `maxDigits` (at most 19, so the
// value never overflows) of 0 to 9 and nothing else; false, with `value`
// left alone, otherwise.
inline bool parseDigits(std::string_view digits, size_t maxDigits, uint64_t* value) {
  if (digits.size() > maxDigits || !allDigits(digits)) return false;
  uint64_t number = 0;
  for (char c : digits) number = number * 10 + static_cast<uint64_t>(c - '0');
  *value = number;
  return true;
}
