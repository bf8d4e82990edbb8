// A lockout state file that cannot keep the count, on POSIX: held by
// another process's lock, planted by a neighbour (a link, a file of another
// user's, a FIFO), in a directory others may write, or one the door may not
// open. Each refuses the run before the prompt, with the console line and
// the record's cause, and leaves what a link pointed at alone. The
// superuser opens everything, so the case of a file the door may not open
// is run under an unprivileged effective user.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fake/fake.h"
#include "platform/state_file.h"
#include "tests/support/door_test_support.h"
#include "tests/support/posix_test_support.h"
#include "tests/support/text_checks.h"

namespace {

constexpr uid_t kOtherUser = 65534;

class LockoutRunPosixTest : public DoorTest {
 protected:
  void writeInstallation() {
    const DoorFiles files;
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
  }
  // A run with TOLVANE_LOCKOUT=1/10 (and `stateDir` as TOLVANE_STATE_DIR
  // when given) in which the caller would type the right password.
  RunOutcome runLocked(const std::string& stateDir = "") {
    fakeReset();
    fakeSetEnvironment("TOLVANE_LOCKOUT", "1/10");
    fakeSetEnvironment("TOLVANE_LOG", "syslog");
    if (!stateDir.empty()) fakeSetEnvironment("TOLVANE_STATE_DIR", stateDir);
    callerTypes(1, "SECRET\r");
    return runGate();
  }
  void expectRefused(const std::string& sentence, const std::string& why) {
    EXPECT_EQ(fakeRecord().remote, "") << sentence << ": no prompt";
    EXPECT_NE(fakeRecord().messages.find("Refused at once: the lockout's state file "),
              std::string::npos)
        << sentence << ": " << fakeRecord().messages;
    EXPECT_NE(fakeRecord().messages.find(why), std::string::npos)
        << sentence << ": " << fakeRecord().messages;
    ASSERT_EQ(fakeRecord().runLog.size(), 1u) << sentence;
    EXPECT_NE(fakeRecord().runLog[0].second.find("lockout=yes"), std::string::npos) << sentence;
    EXPECT_NE(fakeRecord().runLog[0].second.find("cause=\"the lockout's state file "),
              std::string::npos)
        << sentence << ": " << fakeRecord().runLog[0].second;
  }
};

TEST_F(LockoutRunPosixTest, AStateFileANeighbourPlantedRefusesTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs the superuser to make";
  struct Row {
    const char* sentence;
    std::function<void()> plant;
    std::string why;
  };
  const Row rows[] = {
      {"a link to another file",
       [] { std::filesystem::create_symlink("victim", "GATE.CFG.lockout"); },
       "cannot be opened: is a symbolic link"},
      {"a dangling link", [] { std::filesystem::create_symlink("made", "GATE.CFG.lockout"); },
       "cannot be opened: is a symbolic link"},
      {"another user's file",
       [] {
         std::ofstream("GATE.CFG.lockout") << "TOLVANE lockout 1\n";
         ASSERT_EQ(chown("GATE.CFG.lockout", kOtherUser, kOtherUser), 0);
       },
       "cannot be opened: is another user's file"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("GATE.CFG.lockout", 0600), 0); }, "is not a file"},
  };
  writeInstallation();
  for (const Row& row : rows) {
    std::filesystem::remove("GATE.CFG.lockout");
    writeFile("victim", "someone's file\n");
    row.plant();
    EXPECT_EQ(runLocked(), RunOutcome::kRefused) << row.sentence;
    expectRefused(row.sentence, row.why);
    EXPECT_EQ(readWhole("victim"), "someone's file\n") << row.sentence;
    EXPECT_FALSE(std::filesystem::exists("made")) << row.sentence;
  }
}

// A directory others may write lets them plant any of the above; with the
// sticky bit set they cannot take the door's own file from it.
TEST_F(LockoutRunPosixTest, AStateDirectoryOthersMayWriteRefusesTheRunUnlessSticky) {
  writeInstallation();
  std::filesystem::create_directory("shared");
  ASSERT_EQ(chmod("shared", 0777), 0);
  EXPECT_EQ(runLocked(dir_ + "/shared"), RunOutcome::kRefused);
  expectRefused("a shared directory",
                "cannot be opened: lies in a directory other users may write");
  // Above the state directory too: whoever may rename the folder could put
  // a link to another in its place, and every swap would count afresh.
  std::filesystem::create_directory("shared/state");
  EXPECT_EQ(runLocked(dir_ + "/shared/state"), RunOutcome::kRefused);
  expectRefused("a shared directory above the state directory",
                "cannot be opened: lies under " + dir_ +
                    "/shared, a directory other users may "
                    "write");
  ASSERT_EQ(chmod("shared", 01777), 0);
  EXPECT_EQ(runLocked(dir_ + "/shared"), RunOutcome::kLetThrough) << "sticky: the count is kept";
  EXPECT_EQ(fakeRecord().remote, "p2******a2");
  if (geteuid() == 0) {
    ASSERT_EQ(chmod("shared", 0755), 0);
    ASSERT_EQ(chown("shared", kOtherUser, kOtherUser), 0);
    EXPECT_EQ(runLocked(dir_ + "/shared"), RunOutcome::kRefused);
    expectRefused("another user's directory",
                  "cannot be opened: lies in a directory another user owns");
  }
}

// Another process holds the lock past the bound: a neighbour that may read
// the file could, and every run would then guess without limit.
TEST_F(LockoutRunPosixTest, AStateFileHeldByAnotherProcessRefusesTheRun) {
  writeInstallation();
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string path = dir_ + "/GATE.CFG.lockout";
  const pid_t holder = fork();
  if (holder == 0) {
    StateFileHandle handle = 0;
    char byte = stateFileOpenLocked(path, &handle).empty() ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (read(release[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(runLocked(), RunOutcome::kRefused);
  expectRefused("a held lock", "is held locked by another program");
  byte = 'x';
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_EQ(runLocked(), RunOutcome::kLetThrough) << "once the holder lets go";
}

TEST_F(LockoutRunPosixTest, AStateFileTheDoorMayNotOpenRefusesTheRun) {
  struct Row {
    const char* sentence;
    bool fileThere;  // a state file the door may read but not write
  };
  const Row rows[] = {
      {"no state file, in a directory the door may not write", false},
      {"a state file the door may not write", true},
  };
  for (const Row& row : rows) {
    std::filesystem::remove("GATE.CFG.lockout");
    ASSERT_EQ(chmod(".", 0755), 0);
    writeInstallation();
    if (row.fileThere) {
      writeFile("GATE.CFG.lockout", "TOLVANE lockout 1\n");
      ASSERT_EQ(chmod("GATE.CFG.lockout", 0444), 0);
    }
    ASSERT_EQ(chmod(".", 0555), 0);
    RunOutcome outcome = RunOutcome::kCouldNotRun;
    {
      AsNobody nobody;
      if (geteuid() == 0) {
        chmod(".", 0755);
        GTEST_SKIP() << "no unprivileged user to run as";
      }
      outcome = runLocked();
    }
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(outcome, RunOutcome::kRefused) << row.sentence;
    expectRefused(row.sentence, "GATE.CFG.lockout cannot be opened: Permission denied");
  }
}

}  // namespace
