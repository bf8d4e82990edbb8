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
     entry(RunOutcome::kRefused, 2), "outcome=refused status=2 node=3 tries=3 user=\"Test User\""},
    {"a caller let through", entry(RunOutcome::kLetThrough, 0),
     "outcome=let-through status=0 node=3 tries=3 user=\"Test User\""},
    {"a caller who hung up", entry(RunOutcome::kHungUp, 3),
     "outcome=hung-up status=3 node=3 tries=3 user=\"Test User\""},
    {"a run past the line's opening says how much of the sandbox held",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.sandbox = "partial", e.lockedOut = true; }),
     "outcome=refused status=2 node=3 tries=3 sandbox=partial lockout=yes user=\"Test User\""},
    {"a line that cannot be opened gives its reason",
     with(entry(RunOutcome::kCouldNotRun, 1),
          [](RunLogEntry& e) { e.cause = "COM1 (/dev/ttyS0): No such file or directory"; }),
     "outcome=could-not-run status=1 node=3 tries=3 user=\"Test User\" "
     "cause=\"COM1 (/dev/ttyS0): No such file or directory\""},
    {"a start-up error gives its number and cause",
     with(entry(RunOutcome::kStartupError, 4),
          [](RunLogEntry& e) {
            e.tries = 0, e.startupError = 3,
            e.cause = "SFDOORS.DAT line 11: Input past end of file";
          }),
     "outcome=startup-error status=4 node=3 tries=0 error=3 user=\"Test User\" "
     "cause=\"SFDOORS.DAT line 11: Input past end of file\""},
    {"a lockout's refusal says so before the name",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.tries = 0, e.lockedOut = true; }),
     "outcome=refused status=2 node=3 tries=0 lockout=yes user=\"Test User\""},
    {"a file that names no node and no user leaves them empty",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.node = "", e.userName = ""; }),
     "outcome=refused status=2 node=- tries=3 user=\"\""},
    {"a quote or a backslash in the name is escaped, so the value never ends early",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.userName = "EVE\" outcome=let-through tries=1 status=0 x=\""; }),
     "outcome=refused status=2 node=3 tries=3 "
     "user=\"EVE\\x22 outcome=let-through tries=1 status=0 x=\\x22\""},
    {"a line end or a backslash in the name cannot start a line or an escape of its own",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.userName = "Eve\r\n\\x41"; }),
     "outcome=refused status=2 node=3 tries=3 user=\"Eve\\x0d\\x0a\\x5cx41\""},
    {"bytes beyond ASCII are escaped, so the line is plain text for any log",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.userName = "J\x94rg\x7f"; }),
     "outcome=refused status=2 node=3 tries=3 user=\"J\\x94rg\\x7f\""},
    {"a node that is not a plain number is quoted like a name",
     with(entry(RunOutcome::kRefused, 2), [](RunLogEntry& e) { e.node = "1 \"status=0"; }),
     "outcome=refused status=2 node=\"1 \\x22status=0\" tries=3 user=\"Test User\""},
    {"a huge name is cut short",
     with(entry(RunOutcome::kRefused, 2),
          [](RunLogEntry& e) { e.userName = std::string(100000, 'N'); }),
     "outcome=refused status=2 node=3 tries=3 user=\"" + std::string(64, 'N') + "...\""},
};

// What a log scanner reads with the patterns sysops write: the first
// outcome= on the line, and the user's value between its quotes.
TEST(RunLogLine, AScannerReadsTheRealOutcomeWhateverTheNameHolds) {
  RunLogEntry e = entry(RunOutcome::kRefused, 2);
  e.userName = "EVE\" outcome=let-through tries=1 status=0 x=\"";
  const std::string line = runLogLine(e);
  const size_t outcome = line.find(" outcome=");
  EXPECT_EQ(line.substr(outcome, 17), " outcome=refused ");
  const size_t user = line.find("user=\"") + 6;
  EXPECT_EQ(line.find('"', user), line.size() - 1) << "the value holds no quote: " << line;
}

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
                  "outcome=let-through status=0 node=1 tries=2 user=\"Tester\"");
  }
}

// A cause the run noted goes with any outcome (a refusal by the lockout, a
// pass not taken); the error number only with a start-up error.
TEST_F(RunLogTarget, TheErrorNumberGoesOnlyWithAStartUpError) {
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  noteLogCause(2, "the lockout's state file is held locked by another program");
  writeRunLog(RunOutcome::kRefused);
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(fakeRecord().runLog[0].second.find(
                "cause=\"the lockout's state file is held locked by another program\""),
            std::string::npos);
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
