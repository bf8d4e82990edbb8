#include "files/number_field.h"

#include <gtest/gtest.h>

#include "step/run_time_error.h"

namespace {

struct ValueCase {
  std::string field;
  int64_t value;
};

// Each row: a numeric field holding this converts to that value.
const ValueCase kValueCases[] = {
    {"", 0},
    {"abc", 0},
    {"12abc", 12},
    {"-", 0},
    {".", 0},
    {"  \t\n42", 42},
    {"+7", 7},
    {"-32768", -32768},
    {"1\t000", 1000},
    {"12\n34", 1234},
    {"- 5", 0},
    {"2.5", 2},
    {"3.5", 4},
    {"-2.5", -2},
    {"0.5", 0},
    {"1.5", 2},
    {"2.51", 3},
    {".5", 0},
    {"12.", 12},
    {"1.2.3", 1},
    {"1E3", 1000},
    {"1e3", 1000},
    {"15D-1", 2},
    {"25d-1", 2},
    {"1E+2", 100},
    {"1E", 1},
    {"1E-", 1},
    {"5E-400", 0},
    {"&H1F", 31},
    {"&h1f", 31},
    {"&HFFFF", -1},
    {"&H8000", -32768},
    {"&H7FFF", 32767},
    {"&H10000", 65536},
    {"&H80000000", -2147483648LL},
    {"&HFFFFFFFF", -1},
    {"&H100000000", 4294967296LL},
    {"&O17", 15},
    {"&o17", 15},
    {"&17", 15},
    {"&18", 1},
    {"&O177777", -1},
    {"&H", 0},
    {"&X12", 0},
    {"&", 0},
    {"12%", 12},
    {"12!", 12},
    {"12.5#", 12},
    {"40000!", 40000},
    {"-32768%", -32768},
    {"2147483647&", 2147483647},
    {"&HFFFF%", -1},
    {"12\t%", 12},
    {"9223372036854775807", 9223372036854775807LL},
    {"-9223372036854775808", INT64_MIN},
};

TEST(NumberField, ConvertsToItsValue) {
  for (const ValueCase& c : kValueCases) {
    EXPECT_EQ(convertNumberField(c.field), c.value) << "field '" << c.field << "'";
  }
}

struct ErrorCase {
  std::string field;
  int16_t error;
};

// Each row: converting this field raises that error.
const ErrorCase kErrorCases[] = {
    {"1.0%", kTypeMismatch},
    {"1E2%", kTypeMismatch},
    {"32768%", kTypeMismatch},
    {"-32769%", kTypeMismatch},
    {"&H10000%", kTypeMismatch},
    {"1.5&", kTypeMismatch},
    {"2147483648&", kTypeMismatch},
    {"-2147483649&", kTypeMismatch},
    {"99999999999999999999&", kTypeMismatch},
    {"9223372036854775808", kOverflow},
    {"-9223372036854775809", kOverflow},
    {"99999999999999999999", kOverflow},
    {"1E400", kOverflow},
    {"-1E19", kOverflow},
    {"&HFFFFFFFFFFFFFFFF", kOverflow},
    {"&H1FFFFFFFFFFFFFFFF", kOverflow},
};

TEST(NumberField, RaisesForContradictedMarkAndHugeValue) {
  for (const ErrorCase& c : kErrorCases) {
    try {
      convertNumberField(c.field);
      ADD_FAILURE() << "field '" << c.field << "' raised nothing";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, c.error) << "field '" << c.field << "'";
    }
  }
}

// Each row: whether the field holds a number at all. A field without one
// reads as 0 as well, and the door must tell the two apart (a level of 0
// passes a threshold above it; no level passes none).
TEST(NumberField, TellsAFieldWithoutANumberFromANumberZero) {
  const std::pair<std::string, bool> rows[] = {
      {"0", true},  {"-0", true},    {"0.4", true},     {"&H0", true},
      {"&7", true}, {"12abc", true}, {"", false},       {"SYSOP", false},
      {"-", false}, {".", false},    {"&H", false},     {"&O", false},
      {"&", false}, {"\t\n", false}, {"TELNET", false}, {"2147483648", true},
  };
  for (const auto& [field, holds] : rows) {
    bool written = !holds;
    try {
      convertNumberField(field, &written);
    } catch (const RunTimeError&) {
    }
    EXPECT_EQ(written, holds) << "field '" << field << "'";
  }
}

}  // namespace
