// The run's line: its fields, what a hostile file cannot do to it, and where
// TOLVANE_LOG sends it.
#include "caller/run_log.h"

#include <gtest/gtest.h>

#include "platform/fake/fake.h"

namespace {

RunLogEntry entry(RunOutcome outcome, int status) {
  RunLogEntry e;
  e.time = WallTime{2024, 5, 17, 21, 4, 9, 120};
  e.node = "3";
  e.userName = "Test User";
  e.outcome = outcome;
  e.tries = 3;
  e.status = status;
  return e;
}

const char kStamp[] = "2024-05-17T21:04:09+02:00 ";
// The scripted calendar clock's start, as the fake platform stamps it.
const char kScriptedStamp[] = "2023-11-14T22:13:20+00:00 ";

struct LineCase {
  const char* sentence;
  RunLogEntry entry;
  std::string line;  // after the time stamp
};

RunLogEntry with(RunLogEntry e, void (*change)(RunLogEntry&)) {
  change(e);
  return e;
}

const LineCase kLines[] = {
    {"a refused caller is logged with the fixed word a scanner keys on",
     entry(RunOutcome::kRefused, 2), "node=3 user=\"Test User\" outcome=refused tries=3 status=2"},
    {"a caller let through", entry(RunOutcome::kLetThrough, 0),
     "node=3 user=\"Test User\" outcome=let-through tries=3 status=0"},
    {"a caller who hung up", entry(RunOutcome::kHungUp, 3),
     "node=3 user=\"Test User\" outcome=hung-up tries=3 status=3"},
    {"a run past the line's opening says how much of the sandbox held",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.sandbox = "partial", e.lockedOut = true; }),
     "node=3 user=\"Test User\" outcome=refused tries=3 status=2 sandbox=partial lockout=yes"},
    {"a line that cannot be opened gives its reason",
     with(entry(RunOutcome::kCouldNotRun, 1),
          [](RunLogEntry& e) { e.cause = "COM1 (/dev/ttyS0): No such file or directory"; }),
     "node=3 user=\"Test User\" outcome=could-not-run tries=3 status=1 "
     "cause=\"COM1 (/dev/ttyS0): No such file or directory\""},
    {"a start-up error gives its number and cause",
     with(entry(RunOutcome::kStartupError, 4),
          [](RunLogEntry& e) {
            e.tries = 0, e.startupError = 3,
            e.cause = "SFDOORS.DAT line 11: Input past end of file";
          }),
     "node=3 user=\"Test User\" outcome=startup-error tries=0 status=4 error=3 "
     "cause=\"SFDOORS.DAT line 11: Input past end of file\""},
    {"a file that names no node and no user leaves them empty",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.node = "", e.userName = ""; }),
     "node=- user=\"\" outcome=refused tries=3 status=2"},
    {"a line end, a quote or a backslash in the name cannot start a line or a field of its own",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.userName = "Eve\" outcome=passed\r\n\\x"; }),
     "node=3 user=\"Eve\\\" outcome=passed\\x0d\\x0a\\\\x\" outcome=refused tries=3 status=2"},
    {"bytes beyond ASCII are escaped, so the line is plain text for any log",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.userName = "J\x94rg\x7f"; }),
     "node=3 user=\"J\\x94rg\\x7f\" outcome=refused tries=3 status=2"},
    {"a node that is not a plain number is quoted like a name",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.node = "1 status=0"; }),
     "node=\"1 status=0\" user=\"Test User\" outcome=refused tries=3 status=2"},
    {"a huge name is cut short",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.userName = std::string(100000, 'N'); }),
     "node=3 user=\"" + std::string(64, 'N') + "...\" outcome=refused tries=3 status=2"},
};

TEST(RunLogLine, HoldsEachFieldAndNothingAFileCanForge) {
  for (const LineCase& c : kLines) EXPECT_EQ(runLogLine(c.entry), kStamp + c.line) << c.sentence;
}

TEST(RunLogLine, StampsTheTimeWithTheZonesOffset) {
  RunLogEntry e = entry(RunOutcome::kRefused, 2);
  e.time = WallTime{2025, 1, 2, 3, 4, 5, -330};
  EXPECT_EQ(runLogLine(e).substr(0, 26), "2025-01-02T03:04:05-05:30 ");
}

TEST(RunLogLine, EveryOutcomeHasAWordOfItsOwn) {
  const RunOutcome all[] = {RunOutcome::kLetThrough, RunOutcome::kCouldNotRun, RunOutcome::kRefused,
                            RunOutcome::kHungUp, RunOutcome::kStartupError};
  for (RunOutcome a : all) {
    for (RunOutcome b : all) {
      if (a != b) {
        EXPECT_STRNE(outcomeWord(a), outcomeWord(b));
      }
    }
  }
}

class RunLogTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeReset();
    resetRunLog();
  }
};

TEST_F(RunLogTarget, UnsetLogsNothing) {
  writeRunLog(RunOutcome::kRefused);
  EXPECT_TRUE(fakeRecord().runLog.empty());
  EXPECT_EQ(fakeRecord().messages, "");
}

TEST_F(RunLogTarget, SyslogAndAPathEachGetTheSameLineOnce) {
  for (const char* target : {"syslog", "/var/log/tolvane.log"}) {
    fakeReset();
    resetRunLog();
    fakeSetEnvironment("TOLVANE_LOG", target);
    noteLogCaller("1", "Tester");
    noteLogTries(2);
    writeRunLog(RunOutcome::kLetThrough);
    writeRunLog(RunOutcome::kRefused);
    ASSERT_EQ(fakeRecord().runLog.size(), 1u) << target;
    EXPECT_EQ(fakeRecord().runLog[0].first, target);
    EXPECT_EQ(fakeRecord().runLog[0].second,
              std::string(kScriptedStamp) +
                  "node=1 user=\"Tester\" outcome=let-through tries=2 status=0");
  }
}

TEST_F(RunLogTarget, TheCauseGoesOnlyWithTheOutcomesThatHaveOne) {
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  noteLogCause(2, "DOOR32.SYS not found at /bbs/node1/door32.sys");
  writeRunLog(RunOutcome::kRefused);
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_EQ(fakeRecord().runLog[0].second.find("cause="), std::string::npos);
  EXPECT_EQ(fakeRecord().runLog[0].second.find("error="), std::string::npos);
}

TEST_F(RunLogTarget, ALogThatCannotBeWrittenCostsOneConsoleMessage) {
  fakeSetEnvironment("TOLVANE_LOG", "/nowhere/tolvane.log");
  fakeFailLog("/nowhere/tolvane.log: No such file or directory");
  writeRunLog(RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages,
            "Cannot write the run log: /nowhere/tolvane.log: No such file or directory\n");
}

}  // namespace
