// Two gates on one node: while another gate holds the node's lock, neither
// pass is taken and the caller is asked; the console and the run's record
// say the host gave one node to two callers. A lock that cannot be taken at
// all stops the passes too. A gate alone on its node passes as before.
#include "run/node_lock.h"

#include <filesystem>
#include <functional>
#include <string>

#include "platform/slot_files.h"
#include "tests/support/door_test_support.h"

namespace {

enum class Lock { kFree, kHeldByAnotherGate, kUnusable };

struct Shared {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;  // the pass the files allow
  std::string node;                       // TOLVANE_NODE, "" for none
  std::string stateDir;                   // TOLVANE_STATE_DIR (made), "" for none
  std::string lockFile;                   // where the node's lock lies
  Lock lock;
  RunOutcome outcome;  // the caller types nothing
  std::string said;    // on the console and in the record; "" for nothing
};

const auto kLevelPass = [](DoorFiles& f) { f.info[10] = "10"; };
const auto kLocalPass = [](DoorFiles& f) {
  f.info[4] = "0";
  f.config[2] = "N";
};

const Shared kShared[] = {
    {"alone on its node, a level pass is taken", kLevelPass, "", "", "tolvane-node.lock.1",
     Lock::kFree, RunOutcome::kLetThrough, ""},
    {"a second gate on the node takes no level pass and asks", kLevelPass, "", "",
     "tolvane-node.lock.1", Lock::kHeldByAnotherGate, RunOutcome::kRefused,
     "the host gave the node of SFDOORS.DAT to two callers at once"},
    {"a second gate on the node takes no local pass and asks", kLocalPass, "", "",
     "tolvane-node.lock.1", Lock::kHeldByAnotherGate, RunOutcome::kRefused,
     "the host gave the node of SFDOORS.DAT to two callers at once"},
    {"with TOLVANE_NODE the lock is named for the node, beside the file", kLevelPass, "3", "",
     "tolvane-node-3.lock.1", Lock::kHeldByAnotherGate, RunOutcome::kRefused,
     "the host gave node 3 to two callers at once"},
    {"with TOLVANE_NODE and TOLVANE_STATE_DIR the lock is in the state directory", kLevelPass, "3",
     "state", "state/tolvane-node-3.lock.1", Lock::kHeldByAnotherGate, RunOutcome::kRefused,
     "the host gave node 3 to two callers at once"},
    {"another node's lock is no matter", kLevelPass, "3", "state", "state/tolvane-node-4.lock.1",
     Lock::kHeldByAnotherGate, RunOutcome::kLetThrough, ""},
    {"a lock that cannot be taken at all allows no pass either", kLevelPass, "", "",
     "tolvane-node.lock.1", Lock::kUnusable, RunOutcome::kRefused,
     "no level pass: the node's lock "},
};

void PrintTo(const Shared& row, std::ostream* os) { *os << row.sentence; }

class NodeLockTest : public DoorTest, public ::testing::WithParamInterface<Shared> {};

TEST_P(NodeLockTest, ASharedNodeLetsNoOneThroughByRule) {
  const Shared& row = GetParam();
  DoorFiles files;
  row.setUp(files);
  if (!row.node.empty()) {
    files.info[23] = row.node;
    fakeSetEnvironment("TOLVANE_NODE", row.node);
  }
  if (!row.stateDir.empty()) {
    std::filesystem::create_directory(row.stateDir);
    fakeSetEnvironment("TOLVANE_STATE_DIR", dir_ + "/" + row.stateDir);
  }
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  const std::string base = row.lockFile.substr(0, row.lockFile.size() - 1);
  SlotSetHandle other = 0;
  if (row.lock == Lock::kHeldByAnotherGate) {
    ASSERT_EQ(slotsOpen(dir_ + "/" + base, 1, &other), "");
    ASSERT_TRUE(slotTake(other));
  }
  if (row.lock == Lock::kUnusable) std::filesystem::create_directory(row.lockFile);

  EXPECT_EQ(runDoor(files), row.outcome) << row.sentence;
  if (other != 0) slotsClose(other);
  const FakeRecord& record = fakeRecord();
  ASSERT_EQ(record.runLog.size(), 1u) << row.sentence;
  const std::string& line = record.runLog[0].second;
  if (row.said.empty()) {
    EXPECT_EQ(line.find("two callers"), std::string::npos) << row.sentence << ": " << line;
  } else {
    EXPECT_NE(line.find(" cause=\""), std::string::npos) << row.sentence << ": " << line;
    EXPECT_NE(line.find(row.said), std::string::npos) << row.sentence << ": " << line;
    // The console's sentence begins in capitals.
    EXPECT_NE(record.messages.find(row.said.substr(1)), std::string::npos)
        << row.sentence << ": " << record.messages;
  }
  // Asked for the password (on the console for a local run, on both sides
  // for a remote one), which nobody typed.
  EXPECT_EQ(record.localScreen.find("p2") != std::string::npos, row.outcome == RunOutcome::kRefused)
      << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodeLockTest, ::testing::ValuesIn(kShared));

}  // namespace
