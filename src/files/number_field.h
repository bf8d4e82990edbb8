// Conversion of a numeric field's collected bytes to a value.
// 1. Leading spaces, tabs and line feeds are skipped.
// 2. "&H" is hexadecimal, "&O" or "&" and a digit octal; 0 to FFFF is taken as
//    16-bit two's complement, 80000000 to FFFFFFFF as 32-bit two's complement.
// 3. Otherwise decimal: sign, digits, point, exponent (E or D); tabs and line
//    feeds inside are ignored; halves round to even.
// 4. One type mark (% & ! #) may follow; a contradicted mark raises 13.
// 5. The number ends at the first byte that cannot continue it; no number is 0
//    ("&H" or "&O" without a digit holds none either).
#pragma once

#include <cstdint>
#include <string>

// The field's value rounded to a whole number, before any range check of the
// caller. Raises error 13 for a contradicted type mark and error 6 for a
// value outside the signed 64-bit range. `written`, when given, is set to
// whether the field held a number at all (set before either error).
int64_t convertNumberField(const std::string& field, bool* written = nullptr);
