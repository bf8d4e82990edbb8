// The run timer against terminals that take nothing: a caller's line that
// accepts no byte, or an operator's terminal that accepts none while the
// caller types nothing. Neither may hold the gate open: the timer ends the
// run with the failure and its hang-up, and the door is gone within the
// timer plus the hang-up. Slow by nature (two minutes), so labelled so.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"

namespace {

// 120 seconds of timer and three of hang-up, with room for a loaded machine.
constexpr int kTimerAndHangUpMs = 150000;
constexpr int kSeeMs = 20000;

struct Stuck {
  const char* says;
  bool lineHeld;
  bool consoleHeld;
};

TEST(TerminalsThatTakeNothing, SlowTheTimerStillEndsTheRunWithItsHangUp) {
  const Stuck cases[] = {
      {"the caller's line takes no byte from the start", true, false},
      {"the operator's terminal takes no byte and the caller types nothing", false, true},
  };
  runInParallel(std::size(cases), [&](size_t i) {
    const Stuck& c = cases[i];
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty()) << c.says;
    start.callerOutputHeld = c.lineHeld;
    writeDoorFiles(start.files);
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0) << c.says;
    if (c.consoleHeld) holdOutput(door.operatorSlave, true);
    const std::string prompt = screenAsSent(start.files.screens[1]);
    if (c.lineHeld) {
      // The operator's copy goes first: once it is there the line is open,
      // and only the door holds it.
      EXPECT_TRUE(pumpUntil(
          door, [&] { return contains(door.operatorOut.data, prompt); }, kSeeMs))
          << c.says;
      close(door.callerSlave);
      door.callerSlave = -1;
    } else {
      EXPECT_TRUE(pumpUntil(
          door, [&] { return contains(door.callerOut.data, prompt); }, kSeeMs))
          << c.says << ": the caller is served all the same";
    }
    EXPECT_TRUE(pumpUntil(
        door, [&] { return door.callerOut.ended; }, kTimerAndHangUpMs))
        << c.says << ": the line is dropped";
    EXPECT_EQ(door.callerOut.endError, EIO) << c.says;
    EXPECT_TRUE(waitExit(door, kSeeMs)) << c.says << ": the door did not end";
    EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << c.says << ": refused";
    holdOutput(door.operatorSlave, false);
    if (!c.consoleHeld) {
      EXPECT_TRUE(contains(door.operatorOut.data, "Password Incorrect, Dropping Carrier"))
          << c.says;
    }
    EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
        << c.says << ": the operator's terminal modes";
    finishDoor(door);
    removeDoorDirectory(start.files);
  });
}

}  // namespace
