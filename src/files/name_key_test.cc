// The lockout's key of a name: the whole name counts, in any case and
// however it arrives.
#include "files/name_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameKey, TheWholeNameCountsAndNothingElse) {
  const std::string longName(100, 'N');
  struct Row {
    const char* sentence;
    std::string a;
    std::string b;
    bool same;
  } rows[] = {
      {"case does not count", "John Caller", "JOHN CALLER", true},
      {"blanks around the name do not count", " \tJOHN CALLER  \t", "JOHN CALLER", true},
      {"blanks inside it do", "JOHN CALLER", "JOHN  CALLER", false},
      {"two names alike in their first 64 bytes differ", longName + "A", longName + "B", false},
      {"a name and its start differ", longName, longName.substr(0, 64), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(nameKeyOf(row.a) == nameKeyOf(row.b), row.same) << row.sentence;
  EXPECT_EQ(nameKeyOf(" \t "), 0u) << "blanks alone are no name";
}

TEST(NameKey, ANameInPartsHasTheKeyOfTheNameWhole) {
  const std::string name = "  Jane Q.  Caller   ";
  for (size_t cut = 0; cut <= name.size(); ++cut) {
    NameKey key;
    addToNameKey(key, name.substr(0, cut));
    addToNameKey(key, name.substr(cut));
    EXPECT_EQ(nameKeyValue(key), nameKeyOf(name)) << "cut at " << cut;
  }
}

}  // namespace
