// Input files that are no data at all (a directory, a FIFO without a
// writer) or that the door may not read, in whole runs on the scripted
// platform over the POSIX file system: the door neither hangs nor reads
// them, and the run ends as the reading rules say.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "tests/support/door_test_support.h"
#include "tests/support/hostile_files_test_support.h"
#include "tests/support/posix_test_support.h"

namespace {

using HostileFilesTest = DoorTest;

struct SkippedScreen {
  const char* sentence;
  std::function<void(const std::string& path)> make;  // turns the file at `path` into the case
  std::string remote;
};

// A display file that opens but cannot be read as data is skipped on the
// side it is for, and the run goes on to the password and the access screen.
TEST_F(HostileFilesTest, DisplayFilesThatAreNotDataAreSkipped) {
  const SkippedScreen rows[] = {
      {"a directory as the prompt screen is skipped",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       "******a2"},
      {"a FIFO with no writer as the prompt screen is skipped without waiting",
       [](const std::string& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
       },
       "******a2"},
  };
  // An open that waited for a FIFO's writer would hang the run for good; the
  // alarm turns that into a failure.
  alarm(60);
  for (const SkippedScreen& row : rows) {
    fakeReset();
    DoorFiles files;
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
    row.make("PROMPT2.ANS");
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runGate(), RunOutcome::kLetThrough) << row.sentence;
    EXPECT_EQ(fakeRecord().remote, row.remote) << row.sentence;
    EXPECT_EQ(fakeRecord().localScreen, row.remote) << row.sentence;
    EXPECT_EQ(fakeRecord().messages, kBanner) << row.sentence;
    std::filesystem::remove_all("PROMPT2.ANS");
  }
  alarm(0);
}

// The two input files as something that opens but holds no data: every read
// fails, and the run goes on as for a file whose reads all fail. A
// configuration file that cannot be read leaves the door information path
// empty; a door information file that cannot be read has no level, which no
// threshold lets through: the run goes on to the display probes.
TEST_F(HostileFilesTest, InputFilesThatAreNotDataEndByTheRules) {
  struct Row {
    const char* sentence;
    const char* file;
    bool fifo;
    const char* threshold;
    Ending ending;
  };
  const Row rows[] = {
      {"a directory named as the configuration", "GATE.CFG", false, "20", Ending::kInfoMissing},
      {"a FIFO named as the configuration", "GATE.CFG", true, "20", Ending::kInfoMissing},
      {"a directory as SFDOORS.DAT, threshold 20", "SFDOORS.DAT", false, "20",
       Ending::kDisplayMissing},
      {"a FIFO as SFDOORS.DAT, threshold 20", "SFDOORS.DAT", true, "20", Ending::kDisplayMissing},
      {"a directory as SFDOORS.DAT, threshold 0", "SFDOORS.DAT", false, "0",
       Ending::kDisplayMissing},
      {"a FIFO as SFDOORS.DAT, threshold 0", "SFDOORS.DAT", true, "0", Ending::kDisplayMissing},
  };
  alarm(60);  // an open that waited for a FIFO's writer fails instead of hanging
  for (const Row& row : rows) {
    fakeReset();
    DoorFiles files;
    files.config[1] = row.threshold;
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
    std::filesystem::remove(row.file);
    if (row.fifo) {
      ASSERT_EQ(mkfifo(row.file, 0644), 0) << row.sentence;
    } else {
      std::filesystem::create_directory(row.file);
    }
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runGate(), outcomeOf(row.ending)) << row.sentence;
    EXPECT_STREQ(name(endingOf(fakeRecord())), name(row.ending)) << row.sentence;
    EXPECT_TRUE(fakeRecord().remote.empty()) << row.sentence;
    std::filesystem::remove_all(row.file);
  }
  alarm(0);
}

// Files the door may not read (mode 000), read as an unprivileged user.
using UnreadableFilesTest = DoorTest;

TEST_F(UnreadableFilesTest, AnUnreadableFileIsAMissingFileAtStartUp) {
  struct Row {
    const char* file;
    Ending ending;
  };
  const Row rows[] = {
      {"GATE.CFG", Ending::kConfigMissing},
      {"SFDOORS.DAT", Ending::kInfoMissing},
      {"PROMPT1.TXT", Ending::kDisplayMissing},
      {"ACCESS3.RIP", Ending::kDisplayMissing},
  };
  ASSERT_EQ(chmod(".", 0755), 0);
  for (const Row& row : rows) {
    fakeReset();
    const DoorFiles files;
    writeFile("GATE.CFG", crlfLines(files.config));
    writeFile("SFDOORS.DAT", crlfLines(files.info));
    for (const auto& [file, bytes] : files.screens) writeFile(file, bytes);
    // The row before left its file unreadable; writing it again keeps the mode.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
    ASSERT_EQ(chmod(row.file, 0), 0);
    RunOutcome outcome = RunOutcome::kCouldNotRun;
    {
      AsNobody nobody;
      if (geteuid() == 0) GTEST_SKIP() << "no unprivileged user to run as";
      outcome = runGate();
    }
    EXPECT_EQ(outcome, RunOutcome::kStartupError) << row.file;
    EXPECT_STREQ(name(endingOf(fakeRecord())), name(row.ending)) << row.file;
    EXPECT_TRUE(fakeRecord().remote.empty()) << row.file;
  }
}

}  // namespace
