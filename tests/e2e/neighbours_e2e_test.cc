// The real gate in directories a neighbour has been at: links planted by
// the name of every file the gate writes (the run log, the console's file,
// the lockout's state file, hangup.now), one of them dangling. The run is
// refused as the lockout must refuse it, and nothing the links name is
// written or made.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "harness.h"
#include "tests/support/text_checks.h"

namespace {

constexpr int kWaitMs = 20000;

TEST(Neighbours, LinksByTheNamesOfTheFilesTheGateWritesReachNothing) {
  DoorDirectory files = makeDoorDirectory();
  ASSERT_FALSE(files.dir.empty());
  writeDoorFiles(files);
  const std::string& dir = files.dir;
  const std::string victim = dir + "/victim";
  std::ofstream(victim) << "someone's .profile\n";
  std::filesystem::create_directory(dir + "/node");
  for (const char* name : {"/tolvane.log", "/console.log", "/TOLVANE.CFG.lockout"})
    std::filesystem::create_symlink(victim, dir + name);
  std::filesystem::create_symlink(dir + "/made", dir + "/node/hangup.now");

  DoorStart start;
  start.files = files;
  start.env = {{"TOLVANE_LOG", dir + "/tolvane.log"},
               {"TOLVANE_CONSOLE", dir + "/console.log"},
               {"TOLVANE_LOCKOUT", "3/10"},
               {"SBBSNODE", dir + "/node/"}};
  Door door = startDoor(start);
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused))
      << "refused before the prompt: the state file is a link";
  EXPECT_EQ(door.callerOut.data, "") << "no prompt";
  finishDoor(door);
  EXPECT_EQ(readWhole(victim), "someone's .profile\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/made"));
  removeDoorDirectory(files);
}

}  // namespace
