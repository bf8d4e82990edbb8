#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/fake/fake.h"

namespace {

TEST(PrintNumber, IsASignOrSpaceTheDigitsAndOneTrailingSpace) {
  const struct {
    int16_t number;
    const char* printed;
  } rows[] = {
      {1, " 1 "}, {0, " 0 "}, {-7, "-7 "}, {32767, " 32767 "}, {-32768, "-32768 "},
  };
  for (const auto& row : rows) {
    fakeReset();
    printNumber(row.number);
    EXPECT_EQ(fakeRecord().messages, row.printed) << row.number;
    EXPECT_EQ(fakeRecord().log.size(), 1u) << row.number << " is printed as one item";
  }
}

}  // namespace
