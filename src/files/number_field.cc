// Numeric fields are written as people type numbers at an input prompt:
// decimal with point and exponent, or &H / &O forms, with an optional type
// mark. The value is worked out in 64 bits and the reads check their own
// ranges, so one converter serves both field sizes.
#include "files/number_field.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "step/run_time_error.h"

namespace {

// The nearest whole number, halves to the even neighbour, as the default
// rounding mode rounds: 2^52 added and taken away again leaves no fraction
// bits, and every double that large is whole already. Done here rather than
// with nearbyint, which alone would make the door load the maths library at
// every start.
double nearestWhole(double x) {
  constexpr double kNoFraction = 4503599627370496.0;  // 2^52
  if (!(std::fabs(x) < kNoFraction)) return x;
  return x < 0 ? (x - kNoFraction) + kNoFraction : (x + kNoFraction) - kNoFraction;
}

// Tabs and line feeds may stand anywhere inside a decimal number: a field
// that ran across bare line feeds still reads as one number.
bool isPassedOver(char c) { return c == '\t' || c == '\n'; }

int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

bool isTypeMark(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

struct Number {
  int64_t value = 0;
  bool written = false;          // a number stood in the field at all
  bool pointOrExponent = false;  // written with a decimal point or an exponent
  bool huge = false;             // beyond the signed 64-bit range
  size_t end = 0;                // first byte behind the number
};

// &H and &O values up to FFFF are 16-bit words and 80000000 to FFFFFFFF
// 32-bit words, so the word a program wrote out as hex reads back as the
// same signed value; anything else is taken at its size.
Number scanRadix(const std::string& field, size_t i) {
  Number n;
  int base = 8;
  if (i < field.size() && (field[i] == 'H' || field[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < field.size() && (field[i] == 'O' || field[i] == 'o')) {
    ++i;
  }
  const int shift = base == 16 ? 4 : 3;
  uint64_t u = 0;
  for (int d; i < field.size() && (d = digitValue(field[i], base)) >= 0; ++i) {
    if (u > (std::numeric_limits<uint64_t>::max() >> shift)) n.huge = true;
    u = (u << shift) | static_cast<uint64_t>(d);
    n.written = true;
  }
  n.end = i;
  if (n.huge) return n;
  if (u <= 0xFFFF) {
    n.value = u >= 0x8000 ? static_cast<int64_t>(u) - 0x10000 : static_cast<int64_t>(u);
  } else if (u >= 0x80000000u && u <= 0xFFFFFFFFu) {
    n.value = static_cast<int64_t>(u) - 0x100000000;
  } else if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    n.huge = true;
  } else {
    n.value = static_cast<int64_t>(u);
  }
  return n;
}

Number scanDecimal(const std::string& field, size_t i) {
  Number n;
  const size_t size = field.size();
  auto passOver = [&] {
    while (i < size && isPassedOver(field[i])) ++i;
  };
  bool negative = false;
  if (i < size && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::string whole;
  std::string fraction;
  for (passOver(); i < size && isDigit(field[i]); ++i, passOver()) whole.push_back(field[i]);
  if (i < size && field[i] == '.') {
    n.pointOrExponent = true;
    for (++i, passOver(); i < size && isDigit(field[i]); ++i, passOver()) {
      fraction.push_back(field[i]);
    }
  }
  if (whole.empty() && fraction.empty()) return Number{};
  n.written = true;
  std::string exponent;
  if (i < size && (field[i] == 'E' || field[i] == 'e' || field[i] == 'D' || field[i] == 'd')) {
    n.pointOrExponent = true;
    ++i;
    passOver();
    if (i < size && (field[i] == '+' || field[i] == '-')) {
      exponent.push_back(field[i]);
      ++i;
    }
    for (passOver(); i < size && isDigit(field[i]); ++i, passOver()) exponent.push_back(field[i]);
    if (!exponent.empty() && !isDigit(exponent.back())) exponent.clear();
  }
  n.end = i;

  if (!n.pointOrExponent) {
    // Whole numbers are counted exactly, so the range checks see every digit.
    uint64_t magnitude = 0;
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    for (char c : whole) {
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      if (magnitude > (limit - digit) / 10) {
        n.huge = true;
        return n;
      }
      magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude == limit) {
      n.huge = true;
      return n;
    }
    n.value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return n;
  }

  std::string text = negative ? "-" : "";
  text += whole.empty() ? "0" : whole;
  text += '.';
  text += fraction;
  if (!exponent.empty()) text += 'e' + exponent;
  const double parsed = std::strtod(text.c_str(), nullptr);
  const double rounded = nearestWhole(parsed);
  if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
      rounded >= 9223372036854775808.0) {
    n.huge = true;
    return n;
  }
  n.value = static_cast<int64_t>(rounded);
  return n;
}

}  // namespace

int64_t convertNumberField(const std::string& field, bool* written) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || isPassedOver(field[i]))) ++i;

  Number n;
  if (i < field.size() && field[i] == '&') {
    const size_t after = i + 1;
    if (after < field.size() &&
        (field[after] == 'H' || field[after] == 'h' || field[after] == 'O' || field[after] == 'o' ||
         isDigit(field[after]))) {
      n = scanRadix(field, after);
    }
  } else {
    n = scanDecimal(field, i);
  }
  if (written != nullptr) *written = n.written;
  if (!n.written) return 0;

  size_t markAt = n.end;
  while (markAt < field.size() && isPassedOver(field[markAt])) ++markAt;
  const char mark = markAt < field.size() ? field[markAt] : '\0';
  if (isTypeMark(mark)) {
    const bool whole = !n.pointOrExponent && !n.huge;
    if (mark == '%' && !(whole && n.value >= -32768 && n.value <= 32767)) {
      raiseRunTimeError(kTypeMismatch);
    }
    if (mark == '&' && !(whole && n.value >= std::numeric_limits<int32_t>::min() &&
                         n.value <= std::numeric_limits<int32_t>::max())) {
      raiseRunTimeError(kTypeMismatch);
    }
  }
  if (n.huge) raiseRunTimeError(kOverflow);
  return n.value;
}
