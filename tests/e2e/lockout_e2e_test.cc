// TOLVANE_LOCKOUT on the real door: 32 nodes of one gate refusing the same
// user at the same moment each add their count to the one state file, under
// its lock; the next refusal locks the user out, and the run after that is
// refused at once, without a prompt.
#include <algorithm>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"

namespace {

constexpr int kNodes = 32;
constexpr int kWaitMs = 30000;

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How many refusals the state file holds for JOHN CALLER (his line is the
// key of his name, then the name).
size_t refusalsCounted(const std::string& path) {
  const std::string text = readWhole(path);
  const std::string key = " JOHN CALLER\t0\t";
  const size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  const std::string times = text.substr(at + key.size(), text.find('\n', at + 1) - at - key.size());
  return times.empty() ? 0 : 1 + static_cast<size_t>(std::count(times.begin(), times.end(), ','));
}

// Arrives at the latch once, also when its thread gives up early, so that
// no other node waits for ever on a node that failed.
struct Arrival {
  std::latch* latch;
  bool arrived = false;
  void waitForAll() {
    if (latch == nullptr || arrived) return;
    arrived = true;
    latch->arrive_and_wait();
  }
  ~Arrival() {
    if (latch != nullptr && !arrived) latch->count_down();
  }
};

// One refused run of the gate in `files`: the prompt, then (when `ready`
// is given, once every other node has its prompt too) one wrong try.
void refusedRun(const DoorDirectory& files, std::latch* ready, const std::string& says) {
  Arrival arrival{ready};
  DoorStart start;
  start.files = files;
  start.env = {{"TOLVANE_LOCKOUT", std::to_string(kNodes + 1) + "/10"}};
  Door door = startDoor(start);
  struct Cleanup {
    Door& door;
    ~Cleanup() { finishDoor(door); }
  } cleanup{door};
  ASSERT_GT(door.pid, 0) << says;
  const std::string prompt = screenAsSent(files.screens[1]);
  const bool prompted = pumpUntil(
      door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs);
  arrival.waitForAll();
  ASSERT_TRUE(prompted) << says << ": no prompt";
  ASSERT_TRUE(typeAttempt(door, door.caller, "wrong\r", door.callerOut, "*")) << says;
  ASSERT_TRUE(waitExit(door, kWaitMs)) << says;
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << says;
}

TEST(LockoutEndToEnd, ThirtyTwoNodesRefusedAtOnceEachCountAndTheNextRunsAreLockedOut) {
  DoorDirectory files = makeDoorDirectory();
  ASSERT_FALSE(files.dir.empty());
  files.config[4] = "1";  // one try a run
  writeDoorFiles(files);
  const std::string state = files.dir + "/TOLVANE.CFG.lockout";

  std::latch everyoneReady(kNodes);
  runInParallel(
      kNodes,
      [&](size_t node) { refusedRun(files, &everyoneReady, "node " + std::to_string(node)); },
      kNodes);
  EXPECT_EQ(refusalsCounted(state), static_cast<size_t>(kNodes)) << readWhole(state);

  // The 33rd refusal locks the user out ...
  refusedRun(files, nullptr, "the 33rd run");
  EXPECT_EQ(refusalsCounted(state), 0u) << "the count starts again after the lockout";

  // ... and the next run is refused at once.
  DoorStart start;
  start.files = files;
  start.env = {{"TOLVANE_LOCKOUT", std::to_string(kNodes + 1) + "/10"}};
  Door door = startDoor(start);
  ASSERT_GT(door.pid, 0);
  EXPECT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused));
  EXPECT_TRUE(contains(door.operatorOut.data, "JOHN CALLER is locked out until "))
      << door.operatorOut.data;
  EXPECT_TRUE(contains(door.operatorOut.data, "Password Incorrect, Dropping Carrier"));
  EXPECT_EQ(door.callerOut.data, "") << "no prompt";
  finishDoor(door);
  removeDoorDirectory(files);
}

}  // namespace
