#include "files/keys_file.h"

#include <gtest/gtest.h>

#include <string>

#include "files/name_key.h"

namespace {

const std::string kJohnsUri = "otpauth://totp/BBS:John?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kJanesUri =
    "otpauth://totp/BBS:Jane?secret=JBSWY3DPEHPK3PXPJBSWY3DP&digits=8&period=60";

struct FileCase {
  const char* sentence;
  std::string text;
  std::string user;
  bool found;
  int digits;           // of the key found
  const char* problem;  // empty, or the whole problem told
};

// Each row: the keys file holding this, read for this user, gives that
// user's key, no key, or the problem.
const FileCase kFileCases[] = {
    {"the user's own line", "John Caller\t" + kJohnsUri + "\n", "John Caller", true, 6, ""},
    {"the name in another case, with spaces around", "  JOHN CALLER \t" + kJohnsUri + "\n",
     "john caller ", true, 6, ""},
    {"each user has a key of their own",
     "John Caller\t" + kJohnsUri + "\nJane Doe\t" + kJanesUri + "\n", "Jane Doe", true, 8, ""},
    {"a user without a line has no key", "Jane Doe\t" + kJanesUri + "\n", "John Caller", false, 0,
     ""},
    {"a run without a user name has no key", "Jane Doe\t" + kJanesUri + "\n", "", false, 0, ""},
    {"comments, empty lines, every line end and no end at the last",
     "# the BBS's keys\r\n\r\n#John Caller\t" + kJanesUri + "\n\rJohn Caller\t" + kJohnsUri +
         "\rJane Doe\t" + kJanesUri,
     "John Caller", true, 6, ""},
    {"spaces and tabs around the key", "John Caller\t\t " + kJohnsUri + " \t\n", "John Caller",
     true, 6, ""},
    {"an empty file", "", "John Caller", false, 0, ""},
    {"two spaces between the words", "John  Caller\t" + kJohnsUri + "\n", "JOHN CALLER", true, 6,
     ""},
    {"a NUL after the drop file's name", "John Caller\t" + kJohnsUri + "\n",
     std::string("John Caller\0", 12), true, 6, ""},
    {"UTF-8 in the other case", "J\xc3\xb6rg\t" + kJohnsUri + "\n", "J\xc3\x96RG", true, 6, ""},
    {"CP437 in the other case", "J\x94rg\t" + kJohnsUri + "\n", "J\x99RG", true, 6, ""},
    {"two long names alike in their first 64 bytes",
     std::string(72, 'N') + "A\t" + kJohnsUri + "\n" + std::string(72, 'N') + "B\t" + kJanesUri +
         "\n",
     std::string(72, 'N') + "B", true, 8, ""},
    {"a long name and its first 64 bytes", std::string(72, 'N') + "\t" + kJohnsUri + "\n",
     std::string(64, 'N'), false, 0, ""},

    {"a line without a TAB", "Jane Doe\t" + kJanesUri + "\nJohn Caller " + kJohnsUri + "\n",
     "Jane Doe", false, 0, "KEYS line 2: no TAB between the user's name and the key"},
    {"a line without a name", "\t" + kJohnsUri + "\n", "John Caller", false, 0,
     "KEYS line 1: no user's name before the TAB"},
    {"a bad key in another user's line",
     "John Caller\t" + kJohnsUri + "\n\nJane Doe\totpauth://totp/x?secret=JBSWY3DP\n",
     "John Caller", false, 0,
     "KEYS line 3: the key's secret is shorter than 80 bits (16 base32 characters)"},
    {"a user with two keys", "John Caller\t" + kJohnsUri + "\njohn caller\t" + kJanesUri + "\n",
     "Jane Doe", false, 0, "KEYS line 2: a second key for the user of line 1"},
    {"a NUL in a name", std::string("John Caller\0\t", 13) + kJohnsUri + "\n", "Jane Doe", false, 0,
     "KEYS line 1: a NUL byte in the user's name"},
    {"a control byte in a name", "John\x1b[0m Caller\t" + kJohnsUri + "\n", "Jane Doe", false, 0,
     "KEYS line 1: a control byte in the user's name"},
    {"one user in two forms", "John Caller\t" + kJohnsUri + "\nJOHN   caller\t" + kJanesUri + "\n",
     "Jane Doe", false, 0, "KEYS line 2: a second key for the user of line 1"},
    {"a key that is no URI", "John Caller\tJBSWY3DPEHPK3PXP\n", "John Caller", false, 0,
     "KEYS line 1: the key is not an otpauth://totp/ URI"},
};

TEST(KeysFile, KeepsTheKeyOfTheRunsUserAndChecksEveryLine) {
  for (const FileCase& row : kFileCases) {
    KeysFileRead read;
    readKeysText("KEYS", row.text, nameKeyOf(row.user), &read);
    EXPECT_EQ(read.problem, row.problem) << row.sentence;
    EXPECT_EQ(read.found, row.found) << row.sentence;
    if (row.found) {
      EXPECT_EQ(read.key.digits, row.digits) << row.sentence;
    } else {
      EXPECT_TRUE(read.key.secret.empty()) << row.sentence;
    }
  }
}

}  // namespace
