#include "base/wipe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wipe, ATextIsOverwrittenToItsCapacityAndLeftEmpty) {
  std::string text(40, 'S');
  text.resize(3);  // the secret's tail lies in the spare capacity
  const char* bytes = text.data();
  const size_t capacity = text.capacity();
  wipeText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), bytes) << "wiped where it lay, not moved";
  for (size_t i = 0; i < capacity; ++i) EXPECT_EQ(bytes[i], '\0') << "byte " << i;
}

}  // namespace
