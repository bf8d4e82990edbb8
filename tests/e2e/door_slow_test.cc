// The real door against the real run timer: a caller who types nothing is
// hung up when the 120 seconds are out. Slow by nature, so labelled so.
#include <sys/wait.h>

#include <string>

#include "gtest/gtest.h"
#include "harness.h"

namespace {

TEST(DoorRunTimer, SlowRunTimerHangsUpACallerWhoTypesNothing) {
  DoorStart run;
  run.files = makeDoorDirectory();
  ASSERT_FALSE(run.files.dir.empty());
  writeDoorFiles(run.files);
  Door door = startDoor(run);
  ASSERT_GT(door.pid, 0);
  const std::string prompt = screenAsSent(run.files.screens[1]);
  EXPECT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, prompt); }, 20000));
  EXPECT_TRUE(pumpUntil(
      door, [&] { return door.callerOut.ended; }, 200000))
      << "the line drops when the 120 seconds are out";
  EXPECT_TRUE(waitExit(door, 20000));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << "refused";
  EXPECT_TRUE(contains(door.operatorOut.data, "Password Incorrect, Dropping Carrier"));
  finishDoor(door);
  removeDoorDirectory(run.files);
}

}  // namespace
