// Whole runs with configuration line 4 holding an Argon2id hash (made by an
// independent implementation) on the scripted platform.
#include <string>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
// SECRET, at the smallest cost Argon2 allows, so a run takes no time.
const std::string kSecretHash =
    "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$de5+eZgveW3S8r7jFDIN4Xpn31oiLtYHRxQ5o60DBHQ";

std::string rejected(size_t n) {
  return std::string(n, '*') + std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b');
}

using HashedPasswordTest = DoorTest;

TEST_F(HashedPasswordTest, TheHashedPasswordTypedInLowerCaseGetsTheAccessScreen) {
  DoorFiles files;
  files.config[3] = kSecretHash;
  callerTypes(1, "wrong\rsecret\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().remote, "p2" + rejected(5) + "******a2");
  EXPECT_EQ(fakeRecord().messages, kBanner);
}

TEST_F(HashedPasswordTest, WrongAttemptsAndTheHashStringItselfAreRefused) {
  DoorFiles files;
  files.config[3] = kSecretHash;
  // The attempt is upper-cased and cut at 20 characters, so the hash string
  // itself cannot be typed; an empty attempt hashes to nothing.
  callerTypes(1, "secre\r\r" + kSecretHash.substr(0, 20) + "\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().remote, "p2" + rejected(5) + rejected(0) + rejected(20));
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nPassword Incorrect, Dropping Carrier\n\n");
}

// A line 4 that begins like a hash and is none ends the start-up before the
// caller's line is opened, with what is wrong in one line and never the line
// itself.
TEST_F(HashedPasswordTest, ABadHashIsAStartUpErrorBeforeTheLineIsOpened) {
  struct Row {
    const char* sentence;
    std::string line;
    std::string problem;
  };
  const Row rows[] = {
      {"a memory cost above 64 MiB", "$argon2id$v=19$m=1048576,t=1,p=1$c29tZXNhbHQ$L4Dvkw",
       "the Argon2id hash asks for 1048576 KiB of memory, above the 65536 KiB (64 MiB) the gate "
       "allows"},
      {"a hash cut short", "$argon2id$v=19$m=8,t=1,p=1", "the Argon2id hash is cut short"},
      {"bad base64", "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$L4D!kw",
       "the Argon2id hash's last field is not base64 without padding"},
  };
  for (const Row& row : rows) {
    fakeReset();
    DoorFiles files;
    files.config[3] = row.line;
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(files), RunOutcome::kStartupError) << row.sentence;
    EXPECT_EQ(fakeRecord().messages,
              kBanner + "\nGATE.CFG line 4: " + row.problem + "\n\nExiting on error 3 \n")
        << row.sentence;
    EXPECT_TRUE(fakeRecord().remote.empty()) << row.sentence;
    EXPECT_TRUE(logOf("open").empty()) << row.sentence;
  }
}

// The library that checks a hash is loaded by a gate that has one, and by
// no other; a gate that cannot load it stops at start-up, as it would for a
// bad hash, and never shows the caller a prompt it could not check.
TEST_F(HashedPasswordTest, OnlyAHashedGateLoadsTheLibraryAndWithoutItItDoesNotStart) {
  DoorFiles files;
  callerTypes(1, "wrong\rsecret\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_FALSE(fakeGcryptAskedFor()) << "a plain password, tried twice";

  fakeReset();
  files.config[3] = kSecretHash;
  callerTypes(1, "secret\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_TRUE(fakeGcryptAskedFor());

  fakeReset();
  fakeFailGcrypt("libgcrypt.so.20: cannot open shared object file");
  callerTypes(1, "secret\r");
  EXPECT_EQ(runDoor(files), RunOutcome::kStartupError);
  EXPECT_EQ(fakeRecord().messages,
            kBanner +
                "\nGATE.CFG line 4: the Argon2id hash cannot be checked: libgcrypt.so.20: cannot "
                "open shared object file\n\nExiting on error 3 \n");
  EXPECT_TRUE(fakeRecord().remote.empty());
  EXPECT_TRUE(logOf("open").empty());
}

// The missing display file is found first: its report is the one made.
TEST_F(HashedPasswordTest, AMissingDisplayFileIsReportedBeforeABadHash) {
  DoorFiles files;
  files.config[3] = "$argon2id$";
  files.config[8] = "NOWHERE.RIP";
  EXPECT_EQ(runDoor(files), RunOutcome::kStartupError);
  EXPECT_NE(fakeRecord().messages.find("One or more display files not found"), std::string::npos);
  EXPECT_EQ(fakeRecord().messages.find("line 4"), std::string::npos);
}

}  // namespace
