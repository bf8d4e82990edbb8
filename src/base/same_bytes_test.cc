// The comparison of a secret with an attempt, one row a sentence.
#include "base/same_bytes.h"

#include <gtest/gtest.h>

namespace {

struct Row {
  const char* says;
  std::string a;
  std::string b;
  bool same;
};

TEST(SameBytes, EqualOnlyWhenEveryByteAndTheLengthAgree) {
  const Row rows[] = {
      {"two empty strings are the same", "", "", true},
      {"the same bytes are the same", "DRAGON", "DRAGON", true},
      {"a byte apart at the end is not", "DRAGON", "DRAGOM", false},
      {"a byte apart at the start is not", "DRAGON", "CRAGON", false},
      {"a prefix is not the whole", "DRAG", "DRAGON", false},
      {"the whole is not its prefix", "DRAGON", "DRAG", false},
      {"an empty attempt is not a password", "", "DRAGON", false},
      {"a NUL byte counts like any other", std::string("DRAG\0N", 6), "DRAG", false},
      {"bytes above 0x7F are compared whole", "\xFF\x80", "\xFF\x81", false},
  };
  for (const Row& row : rows) EXPECT_EQ(sameInConstantTime(row.a, row.b), row.same) << row.says;
}

}  // namespace
