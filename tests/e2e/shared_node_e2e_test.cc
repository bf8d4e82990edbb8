// A host that gives one node to two callers at once: both gates run in the
// node's directory with the same TOLVANE_NODE and read its one door
// information file, which the second caller's host has rewritten with that
// caller's level by the time the second gate reads it. The second gate
// finds the node's lock held and lets no one through by level: it asks, and
// says why on its console and in its record. The first gate goes on as its
// caller makes it.
#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string door32(int level) {
  return "2\r\n-1\r\n38400\r\nA BBS\r\n1\r\nAlice Caller\r\nalice\r\n" + std::to_string(level) +
         "\r\n240\r\n1\r\n3\r\n";
}

TEST(SharedNode, TheSecondGateOnANodeAsksAndSaysTheHostGaveTheNodeTwice) {
  DoorDirectory files = makeDoorDirectory();
  ASSERT_FALSE(files.dir.empty());
  files.config[1] = "30";  // threshold: level 10 passes unasked
  files.dropName = "door32.sys";
  files.dropBytes = door32(100);
  writeDoorFiles(files);
  const std::string log = files.dir + "/tolvane.log";
  DoorStart start;
  start.files = files;
  start.env = {{"TOLVANE_NODE", "3"}, {"TOLVANE_COM1", "stdio"}, {"TOLVANE_LOG", log}};
  start.operatorSide = OperatorSide::kCallerTerminal;
  Door first = startDoor(start);
  ASSERT_GT(first.pid, 0);
  const std::string prompt = screenAsSent(files.screens[1]);
  ASSERT_TRUE(pumpUntil(
      first, [&] { return contains(first.callerOut.data, prompt); }, kWaitMs));

  // The other caller's session writes the node's file again, level 10.
  std::ofstream(files.dir + "/door32.sys", std::ios::binary) << door32(10);
  Door second = startDoor(start);
  ASSERT_GT(second.pid, 0);
  ASSERT_TRUE(pumpUntil(
      second, [&] { return contains(second.callerOut.data, prompt); }, kWaitMs))
      << "the second gate asks: " << second.callerOut.data;
  hangUpCaller(second);
  ASSERT_TRUE(waitExit(second, kWaitMs));
  EXPECT_TRUE(exitedWith(second, RunOutcome::kHungUp));

  ASSERT_TRUE(typeAttempt(first, first.caller, "secret\r", first.callerOut, "*"));
  ASSERT_TRUE(waitExit(first, kWaitMs));
  EXPECT_TRUE(exitedWith(first, RunOutcome::kLetThrough));
  finishDoor(first);
  finishDoor(second);

  const std::string records = fileText(log);
  EXPECT_EQ(countOf(records, "\n"), 2u) << records;
  EXPECT_TRUE(contains(records, "outcome=hung-up status=3 node=3 tries=1 ")) << records;
  EXPECT_TRUE(
      contains(records, "cause=\"no level pass: the host gave node 3 to two callers at once\""))
      << records;
  EXPECT_TRUE(contains(records, "outcome=let-through status=0 node=3 tries=1 ")) << records;
  removeDoorDirectory(files);
}

}  // namespace
