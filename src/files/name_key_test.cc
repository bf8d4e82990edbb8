// The key of a name: the whole name counts, in one form for every way the
// same name is written, however it arrives.
#include "files/name_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameKey, TheWholeNameCountsInOneFormForEveryWayItIsWritten) {
  const std::string longName(100, 'N');
  struct Row {
    const char* sentence;
    std::string a;
    std::string b;
    bool same;
  } rows[] = {
      {"case does not count", "John Caller", "JOHN CALLER", true},
      {"blanks around the name do not count", " \tJOHN CALLER  \t", "JOHN CALLER", true},
      {"a run of blanks inside it is one space", "JOHN  \t CALLER", "JOHN CALLER", true},
      {"a control byte is a blank", std::string("JOHN CALLER\0", 12) + "\x1a", "JOHN CALLER", true},
      {"a space inside still counts", "JOHNCALLER", "JOHN CALLER", false},
      {"UTF-8: ö and Ö", "J\xc3\xb6rg", "J\xc3\x96RG", true},
      {"UTF-8: Cyrillic", "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd", "\xd0\x98\xd0\x92\xd0\x90\xd0\x9d",
       true},
      {"UTF-8: Greek, final sigma", "\xce\xbf\xcf\x82", "\xce\x9f\xce\xa3", true},
      {"UTF-8: Latin Extended-A",
       "\xc5\x82\xc3\xb3"
       "d\xc5\xba",
       "\xc5\x81\xc3\x93"
       "D\xc5\xb9",
       true},
      {"CP437: ö (0x94) and Ö (0x99)", "J\x94rg", "J\x99RG", true},
      {"CP437: ü, é, ä, å, ç, æ, ñ", "\x81\x82\x84\x86\x87\x91\xa4", "\x9a\x90\x8e\x8f\x80\x92\xa5",
       true},
      {"Latin-1: ö (0xF6) and Ö (0xD6)", "J\xf6rg", "J\xd6RG", true},
      {"Latin-1: ÷ and × are no letters", "\xf7", "\xd7", false},
      {"two letters that only look alike differ", "J\xc3\xb6rg", "JORG", false},
      {"two names alike in their first 64 bytes differ", longName + "A", longName + "B", false},
      {"a name and its start differ", longName, longName.substr(0, 64), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(nameKeyOf(row.a) == nameKeyOf(row.b), row.same) << row.sentence;
  EXPECT_EQ(nameKeyOf(" \t "), 0u) << "blanks alone are no name";
}

TEST(NameKey, ANameInPartsHasTheKeyOfTheNameWhole) {
  for (const std::string name :
       {"  Jane Q.  Caller   ", " J\xc3\xb6rg  \xc3\x96ster ", "J\x94rg"}) {
    for (size_t cut = 0; cut <= name.size(); ++cut) {
      NameKey key;
      addToNameKey(key, name.substr(0, cut));
      addToNameKey(key, name.substr(cut));
      EXPECT_EQ(nameKeyValue(key), nameKeyOf(name)) << "cut at " << cut;
    }
  }
}

}  // namespace
