#include "files/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Made by an independent implementation (the Python argon2 module); each row
// is the password it was made from and the line-4 value.
struct KnownHash {
  const char* sentence;
  std::string password;
  std::string line;
};

const KnownHash kKnownHashes[] = {
    {"the cost tolvane-passwd writes", "SECRET",
     "$argon2id$v=19$m=19456,t=2,p=1$MDEyMzQ1Njc4OWFiY2RlZg$"
     "37zLh+BrCluIlZVVP+/pbJIxBeHrlP1il9pTpOMkehg"},
    {"the smallest cost, salt and hash Argon2 allows", "DRAGON",
     "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw"},
    {"four lanes and a password with a trailing space", "OPEN SESAME ",
     "$argon2id$v=19$m=1024,t=3,p=4$YW5vdGhlciBzYWx0IHZhbHVl$tkmTcwYoJtBE7YZfMV+IJQ"},
    {"ten passes, a 64-byte hash, binary salt and bytes above 127", "\xe9T\xc9",
     "$argon2id$v=19$m=256,t=10,p=2$AAECAwQFBgcI$OCBNPioF5KXAQ72zxe09kEjhF1MCkzp/"
     "SQ1Ch1PxnWzpOkUFzdmHL+CLp7AK2jfjvYyFOOv41eeXCc4C4eAEhA"},
    {"the largest memory the gate allows and a long password", std::string(200, 'X'),
     "$argon2id$v=19$m=65536,t=1,p=4$bG9uZ3NhbHRsb25nc2FsdGxvbmdzYWx0bG9uZ3NhbHQ$"
     "TL6XQckJ29VQxlxvCGgLbUnkbGrCWrK/7WJNQ08Xa1A"},
};

TEST(PasswordHash, HashesOfAnotherImplementationMatchTheirPasswordOnly) {
  for (const KnownHash& row : kKnownHashes) {
    PasswordHash hash;
    std::string problem;
    ASSERT_EQ(readPasswordForm(row.line, &hash, &problem), PasswordForm::kHash)
        << row.sentence << ": " << problem;
    EXPECT_EQ(formatPasswordHash(hash), row.line) << row.sentence << ": written back the same";
    std::string failure;
    EXPECT_TRUE(passwordHashMatches(hash, row.password, &failure))
        << row.sentence << ": " << failure;
    std::string wrong = row.password;
    wrong.back() = static_cast<char>(wrong.back() ^ 1);
    for (const std::string& other : {wrong, row.password + "X", row.password.substr(1),
                                     std::string("secret"), std::string()}) {
      EXPECT_FALSE(passwordHashMatches(hash, other, &failure)) << row.sentence << ": " << other;
    }
    EXPECT_TRUE(failure.empty()) << row.sentence << ": " << failure;
  }
}

struct FormCase {
  const char* sentence;
  std::string line;
  PasswordForm form;
  std::string problem;  // a part of what the operator is told
};

const std::string kGood = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw";

// Each row: configuration line 4 holding this is read as that form.
const FormCase kFormCases[] = {
    {"a password in capitals is plain", "SECRET", PasswordForm::kPlain, ""},
    {"an empty line is plain", "", PasswordForm::kPlain, ""},
    {"a dollar that does not begin $argon2 is plain", "$ECRET$", PasswordForm::kPlain, ""},
    {"a hash behind a space is plain (and never matches)", " " + kGood, PasswordForm::kPlain, ""},
    {"capitals are no hash", "$ARGON2ID$V=19", PasswordForm::kPlain, ""},
    {"a well-formed hash", kGood, PasswordForm::kHash, ""},
    {"an argon2i hash is another kind", "$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "another kind"},
    {"an argon2d hash is another kind", "$argon2d$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "another kind"},
    {"$argon2 alone", "$argon2", PasswordForm::kBadHash, "is none"},
    {"$argon2idx", "$argon2idx$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "is none"},
    {"cut after the kind", "$argon2id$", PasswordForm::kBadHash, "cut short"},
    {"cut before the hash", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ", PasswordForm::kBadHash,
     "cut short"},
    {"a data field", "$argon2id$v=19$m=8,t=1,p=1$keyid$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "beyond"},
    {"no version", "$argon2id$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw$", PasswordForm::kBadHash,
     "version 19"},
    {"version 16", "$argon2id$v=16$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "version 19"},
    {"the cost in another order", "$argon2id$v=19$t=1,m=8,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "m=<KiB>,t=<passes>,p=<lanes>"},
    {"a cost with a sign", "$argon2id$v=19$m=+8,t=1,p=1$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "m=<KiB>"},
    {"a cost with no digits", "$argon2id$v=19$m=,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "m=<KiB>"},
    {"a fourth cost", "$argon2id$v=19$m=8,t=1,p=1,k=2$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "m=<KiB>"},
    {"65 MiB of memory", "$argon2id$v=19$m=66560,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "66560 KiB of memory, above the 65536 KiB"},
    {"one KiB more than 64 MiB", "$argon2id$v=19$m=65537,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "65537 KiB"},
    {"a memory of thirty digits",
     "$argon2id$v=19$m=999999999999999999999999999999,t=1,p=1$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "more than 9999999999 KiB"},
    {"eleven passes", "$argon2id$v=19$m=8,t=11,p=1$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "11 passes, more than the 10"},
    {"five lanes", "$argon2id$v=19$m=64,t=1,p=5$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "5 lanes, more than the 4"},
    {"no passes", "$argon2id$v=19$m=8,t=0,p=1$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "no passes"},
    {"no lanes", "$argon2id$v=19$m=8,t=1,p=0$c2FsdHNhbHQ$L4Dvkw", PasswordForm::kBadHash,
     "no lanes"},
    {"less than 8 KiB a lane", "$argon2id$v=19$m=15,t=1,p=2$c2FsdHNhbHQ$L4Dvkw",
     PasswordForm::kBadHash, "8 KiB a lane"},
    {"a padded salt", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ=$L4Dvkw", PasswordForm::kBadHash,
     "salt is not base64"},
    {"a salt with a character outside base64", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNh_HQ$L4Dvkw",
     PasswordForm::kBadHash, "salt is not base64"},
    {"a salt whose last character has stray bits", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHR$L4Dvkw",
     PasswordForm::kBadHash, "salt is not base64"},
    {"a salt of seven bytes", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbA$L4Dvkw",
     PasswordForm::kBadHash, "shorter than 8 bytes"},
    {"an empty salt", "$argon2id$v=19$m=8,t=1,p=1$$L4Dvkw", PasswordForm::kBadHash,
     "shorter than 8 bytes"},
    {"a hash one character too long for base64", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dvk",
     PasswordForm::kBadHash, "last field is not base64"},
    {"a trailing space after the hash", kGood + " ", PasswordForm::kBadHash,
     "last field is not base64"},
    {"a hash of three bytes", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$L4Dv", PasswordForm::kBadHash,
     "shorter than 4 bytes"},
    {"a hash of 64 bytes is the longest taken",
     "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$" + std::string(85, 'A') + "A", PasswordForm::kHash,
     ""},
    {"a hash of 65 bytes", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$" + std::string(86, 'A') + "A",
     PasswordForm::kBadHash, "longer than the 64 bytes"},
    {"a hash of megabytes", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$" + std::string(1 << 20, 'A'),
     PasswordForm::kBadHash, "longer than the 64 bytes"},
};

TEST(PasswordHash, LineFourIsReadAsPlainHashOrBadHash) {
  for (const FormCase& row : kFormCases) {
    PasswordHash hash;
    std::string problem;
    EXPECT_EQ(readPasswordForm(row.line, &hash, &problem), row.form) << row.sentence;
    EXPECT_NE(problem.find(row.problem), std::string::npos)
        << row.sentence << ": told \"" << problem << "\"";
    for (const char* field : {"c2FsdH", "L4Dv"}) {
      EXPECT_EQ(problem.find(field), std::string::npos)
          << row.sentence << ": the operator is not shown the line";
    }
  }
}

// A hash cut at any byte is either no hash at all or a hash that fails
// closed: reported, or one that no password matches.
TEST(PasswordHash, AHashCutAnywhereIsReportedOrNeverMatches) {
  const std::string line = kKnownHashes[0].line;
  for (size_t cut = 0; cut < line.size(); ++cut) {
    PasswordHash hash;
    std::string problem;
    std::string failure;
    const PasswordForm form = readPasswordForm(line.substr(0, cut), &hash, &problem);
    if (cut < 7) {
      EXPECT_EQ(form, PasswordForm::kPlain) << "cut at " << cut;
    } else if (form == PasswordForm::kHash) {
      EXPECT_FALSE(passwordHashMatches(hash, "SECRET", &failure)) << "cut at " << cut;
    } else {
      EXPECT_EQ(form, PasswordForm::kBadHash) << "cut at " << cut;
      EXPECT_FALSE(problem.empty()) << "cut at " << cut;
    }
  }
}

TEST(PasswordHash, Base64RoundTripsEveryLengthAndRejectsOtherSpellings) {
  std::string bytes;
  for (int length = 0; length < 40; ++length) {
    std::string decoded;
    const std::string text = encodeBase64(bytes);
    EXPECT_EQ(text.find('='), std::string::npos);
    ASSERT_TRUE(decodeBase64(text, &decoded)) << text;
    EXPECT_EQ(decoded, bytes) << text;
    bytes += static_cast<char>(length * 37 + 200);
  }
  std::string decoded;
  for (const char* text : {"A", "AAAAA", "QQ==", "QR", "QUF", "Q Q", "Q\n"})
    EXPECT_FALSE(decodeBase64(text, &decoded)) << text;
}

// What tolvane-passwd writes reads back as a hash and matches its password.
TEST(PasswordHash, AFreshHashWithARandomSaltMatchesItsPassword) {
  PasswordHash made;
  made.memoryKib = 64;
  made.passes = kNewHashPasses;
  made.lanes = kNewHashLanes;
  std::string failure;
  ASSERT_TRUE(strongRandomBytes(kNewSaltBytes, &made.salt, &failure)) << failure;
  std::string otherSalt;
  ASSERT_TRUE(strongRandomBytes(kNewSaltBytes, &otherSalt, &failure)) << failure;
  EXPECT_NE(made.salt, otherSalt) << "every salt is fresh";
  ASSERT_TRUE(computeArgon2id(made, "DRAGON", kNewHashBytes, &made.hash, &failure)) << failure;
  PasswordHash read;
  std::string problem;
  ASSERT_EQ(readPasswordForm(formatPasswordHash(made), &read, &problem), PasswordForm::kHash)
      << problem;
  EXPECT_TRUE(passwordHashMatches(read, "DRAGON", &failure)) << failure;
  EXPECT_FALSE(passwordHashMatches(read, "DRAGOn", &failure));
}

}  // namespace
