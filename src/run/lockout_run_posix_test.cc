// A lockout state file the door may not write: a message and no lockout,
// and the run goes on to the password. The superuser writes everything, so
// when the tests run as root the run is made under an unprivileged
// effective user, for whom the refusal is real.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fake/fake.h"
#include "tests/support/door_test_support.h"
#include "tests/support/posix_test_support.h"

namespace {

using LockoutRunPosixTest = DoorTest;

TEST_F(LockoutRunPosixTest, AStateFileThatCannotBeWrittenIsAMessageAndNoLockout) {
  struct Row {
    const char* sentence;
    bool fileThere;  // a state file the door may read but not write
  };
  const Row rows[] = {
      {"no state file, in a directory the door may not write", false},
      {"a state file the door may not write", true},
  };
  const DoorFiles files;
  for (const Row& row : rows) {
    fakeReset();
    fakeSetEnvironment("TOLVANE_LOCKOUT", "1/10");
    std::filesystem::remove("GATE.CFG.lockout");
    ASSERT_EQ(chmod(".", 0755), 0);
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
    if (row.fileThere) {
      writeFile("GATE.CFG.lockout", "TOLVANE lockout 1\n");
      ASSERT_EQ(chmod("GATE.CFG.lockout", 0444), 0);
    }
    ASSERT_EQ(chmod(".", 0555), 0);
    callerTypes(1, "SECRET\r");
    RunOutcome outcome = RunOutcome::kCouldNotRun;
    {
      AsNobody nobody;
      if (geteuid() == 0) {
        chmod(".", 0755);
        GTEST_SKIP() << "no unprivileged user to run as";
      }
      outcome = runGate();
    }
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(outcome, RunOutcome::kLetThrough) << row.sentence << ": the caller is let through";
    EXPECT_NE(fakeRecord().messages.find("No lockout: the state file " + dir_ +
                                         "/GATE.CFG.lockout cannot be opened: Permission denied"),
              std::string::npos)
        << row.sentence << ": " << fakeRecord().messages;
    EXPECT_EQ(fakeRecord().remote, "p2******a2") << row.sentence;
  }
}

}  // namespace
