// Many nodes at once: a BBS with 32 lines runs 32 gates side by side, each
// with its own configuration, door information file, screens and port, and
// every caller types at the same moment. Each run must end as its own caller
// made it end, whatever the others do: nothing of one node (a screen, a key,
// a hang-up) may reach another. All of them append their record to one log
// as they end together: every line arrives whole, none is lost.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kNodes = 32;
constexpr int kWaitMs = 30000;

enum class Caller {
  kRightAtOnce,         // the password on the first try: access
  kRightOnTheLastTry,   // two wrong tries, then the password: access
  kWrongEveryTry,       // three wrong tries, one of them the next node's password
  kNeighboursThenOwn,   // the next node's password, then its own: access
  kHangsUpAtThePrompt,  // gone before typing: "Carrier Dropped"
  kHangsUpWhileTyping,  // gone half-way through the password
};
constexpr int kCallerKinds = 6;

std::string password(int node) { return "ROWAN" + std::to_string(100 + node); }

struct Node {
  int number = 0;
  int port = 1;  // COM1 to COM4, each named by its own TOLVANE_COMn
  bool stdio = false;
  std::string mask;
  Caller caller = Caller::kRightAtOnce;
  std::vector<std::string> attempts;  // ended by Enter; the last may be cut
  bool access = false;
  bool failure = false;
  bool hangsUp = false;
};

Node nodeFor(int n) {
  Node node;
  node.number = n;
  node.port = n % 4 + 1;
  node.stdio = n % 8 == 7;
  node.mask = n % 3 == 0 ? "*" : n % 3 == 1 ? "#" : "+-";
  node.caller = static_cast<Caller>(n % kCallerKinds);
  const std::string own = password(n);
  const std::string next = password((n + 1) % kNodes);
  switch (node.caller) {
    case Caller::kRightAtOnce:
      node.attempts = {"rowan" + own.substr(5)};
      node.access = true;
      break;
    case Caller::kRightOnTheLastTry:
      node.attempts = {"rowan", "rowan1000", own};
      node.access = true;
      break;
    case Caller::kWrongEveryTry:
      node.attempts = {"mountainash", next, "rowan" + std::to_string(n)};
      node.failure = true;
      break;
    case Caller::kNeighboursThenOwn:
      node.attempts = {next, own};
      node.access = true;
      break;
    case Caller::kHangsUpAtThePrompt:
      node.hangsUp = true;
      break;
    case Caller::kHangsUpWhileTyping:
      node.attempts = {own.substr(0, 4)};
      node.hangsUp = true;
      break;
  }
  return node;
}

std::string repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

// Arrives at the latch once, also when its thread gives up early, so that
// no other node waits for ever on a node that failed.
struct Arrival {
  std::latch& latch;
  bool arrived = false;
  void waitForAll() {
    if (arrived) return;
    arrived = true;
    latch.arrive_and_wait();
  }
  ~Arrival() {
    if (!arrived) latch.count_down();
  }
};

void serveNode(const Node& node, std::latch& everyoneReady, const std::string& log) {
  Arrival arrival{everyoneReady};
  const std::string says = "node " + std::to_string(node.number);
  DoorStart start;
  start.files = makeDoorDirectory();
  ASSERT_FALSE(start.files.dir.empty()) << says;
  start.files.config[3] = password(node.number);
  start.files.config[5] = node.mask;
  start.files.info[5] = std::to_string(node.port);
  start.files.info[1] = "CALLER OF NODE " + std::to_string(node.number);
  start.files.info[23] = std::to_string(node.number);  // line 24: the node
  start.env.push_back({"TOLVANE_LOG", log});
  // Each node's screens name it, so a screen of another node would show.
  const std::string tag = "Node " + std::to_string(node.number);
  start.files.screens[1] = "\x1b[2J\x1b[1;33m" + tag + " gate\x1b[0m\r\nKey: ";
  start.files.screens[4] = "\x1b[1;32m" + tag + " open\x1b[0m";
  if (node.stdio) {
    start.operatorSide = OperatorSide::kCallerStdio;
    start.env.push_back({"TOLVANE_COM" + std::to_string(node.port), "stdio"});
  } else {
    start.callerPort = node.port;
  }
  writeDoorFiles(start.files);
  Door door = startDoor(start);
  struct Cleanup {
    Door& door;
    DoorDirectory& files;
    ~Cleanup() {
      finishDoor(door);
      removeDoorDirectory(files);
    }
  } cleanup{door, start.files};
  ASSERT_GT(door.pid, 0) << says;

  const std::string prompt = screenAsSent(start.files.screens[1]);
  const std::string access = screenAsSent(start.files.screens[4]);
  const Capture& messages = node.stdio ? door.errOut : door.operatorOut;
  const bool prompted = pumpUntil(
      door, [&] { return contains(door.callerOut.data, prompt); }, kWaitMs);
  arrival.waitForAll();
  ASSERT_TRUE(prompted) << says << ": no prompt";

  // Every caller types now, all at once.
  std::string expected = prompt;
  for (size_t a = 0; a < node.attempts.size(); ++a) {
    const std::string& attempt = node.attempts[a];
    const bool last = a + 1 == node.attempts.size();
    ASSERT_TRUE(typeAttempt(door, door.caller, attempt, door.callerOut, node.mask))
        << says << ": attempt " << a + 1;
    expected += repeated(node.mask, attempt.size());
    ASSERT_TRUE(pumpUntil(
        door, [&] { return door.callerOut.data.size() >= expected.size(); }, kWaitMs))
        << says << ": the echo of attempt " << a + 1;
    if (last && node.hangsUp) break;
    ASSERT_EQ(write(door.caller, "\r", 1), 1) << says;
    if (last && node.access) break;
    expected += erasure(attempt.size());
    ASSERT_TRUE(pumpUntil(
        door, [&] { return door.callerOut.data.size() >= expected.size(); }, kWaitMs))
        << says << ": the erase of attempt " << a + 1;
  }
  if (node.hangsUp) hangUpCaller(door);
  if (node.access) expected += access;
  if (node.failure) {
    EXPECT_TRUE(pumpUntil(
        door, [&] { return door.callerOut.ended; }, kWaitMs))
        << says << ": the line is dropped";
    EXPECT_EQ(door.callerOut.endError, EIO) << says;
  }
  ASSERT_TRUE(waitExit(door, kWaitMs)) << says << ": the door did not end";

  const int status = node.access ? 0 : node.failure ? 2 : 3;
  EXPECT_TRUE(WIFEXITED(door.status) && WEXITSTATUS(door.status) == status) << says;
  if (!node.hangsUp) {
    EXPECT_EQ(door.callerOut.data, expected)
        << says << ": the caller sees its own screens and echoes, nothing else";
  }
  EXPECT_EQ(contains(messages.data, "Password Incorrect, Dropping Carrier"), node.failure) << says;
  EXPECT_EQ(contains(messages.data, "Carrier Dropped"), node.hangsUp) << says;
  EXPECT_EQ(contains(messages.data, tag + " open"), node.access) << says;
  EXPECT_TRUE(contains(messages.data, tag + " gate")) << says;
  EXPECT_EQ(countOf(messages.data, "Node "), node.access ? 2u : 1u)
      << says << ": the operator sees this node's screens only";
  if (door.operatorSlave >= 0) {
    EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
        << says << ": the operator's terminal modes";
  }
  if (door.caller >= 0) {
    EXPECT_TRUE(sameModes(door.callerModesAtStart, terminalModes(door.caller)))
        << says << ": the caller's line modes";
  }
}

TEST(ManyNodes, ThirtyTwoGatesAtOnceEachEndAsTheirOwnCallerMadeThemEnd) {
  std::vector<Node> nodes;
  for (int n = 0; n < kNodes; ++n) nodes.push_back(nodeFor(n));
  const TempDir logDir("nodes-log");
  const std::string log = logDir.path() + "/tolvane.log";
  std::latch everyoneReady(kNodes);
  runInParallel(
      nodes.size(), [&](size_t i) { serveNode(nodes[i], everyoneReady, log); }, kNodes);

  std::ifstream in(log, std::ios::binary);
  std::map<int, std::string> outcomes;
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" node=");
    ASSERT_NE(at, std::string::npos) << line;
    const int n = std::atoi(line.c_str() + at + 6);
    EXPECT_TRUE(outcomes.emplace(n, line).second) << "node " << n << " logged twice";
    EXPECT_NE(line.find("user=\"CALLER OF NODE " + std::to_string(n) + "\""), std::string::npos)
        << line;
    for (int other = 0; other < kNodes; ++other)
      EXPECT_EQ(line.find(password(other)), std::string::npos) << line;
  }
  EXPECT_EQ(outcomes.size(), static_cast<size_t>(kNodes)) << "no node's line is lost";
  for (const Node& node : nodes) {
    const char* word = node.access    ? "outcome=let-through"
                       : node.failure ? "outcome=refused"
                                      : "outcome=hung-up";
    EXPECT_NE(outcomes[node.number].find(word), std::string::npos) << outcomes[node.number];
  }
}

}  // namespace
