// Faults at every step of whole runs: the run timer expiring, or the caller
// dropping carrier, at each step check in turn of a run that succeeds and of
// one that fails. Whatever the moment, a run must end through an ending,
// exit with that ending's status, put the port back, and never let a caller
// through unless the password matched before the fault: status 0 only after
// a match.
#include <cstdio>
#include <string>

#include "platform/fake/fake.h"
#include "step/step_events.h"
#include "tests/support/door_test_support.h"
#include "tests/support/text_checks.h"

namespace {

enum Fault { kTimerExpires, kCarrierDrops };

struct Injection {
  long atStep = 0;
  Fault fault = kTimerExpires;
  bool done = false;
  bool accessCompleteBefore = false;  // both sides had the whole access screen
} injection;

long stepsSeen = 0;

void injectFault(long stepIndex) {
  stepsSeen = stepIndex;
  if (injection.done || stepIndex != injection.atStep) return;
  injection.done = true;
  const FakeRecord& record = fakeRecord();
  injection.accessCompleteBefore =
      contains(record.localScreen, "ACCESS-END") && contains(record.remote, "ACCESS-END");
  if (injection.fault == kTimerExpires)
    fakeSetTick(timerDeadline());
  else
    fakeCarrierLossAt(fakeTick());
}

struct Scenario {
  const char* sentence;
  std::string typed;       // by the caller, one byte a tick from tick 1
  bool levelPass = false;  // the security level lets the caller through unasked
  std::string lockout;     // TOLVANE_LOCKOUT, with a fresh state file each run
};

const Scenario kScenarios[] = {
    {"a caller who gets it right on the second try", "wrong\rsecret\r", false, "off"},
    {"a caller who gets it wrong on every try", "one\rtwo\rthree\r", false, "off"},
    {"a caller whose level lets them through", "", true, "off"},
    {"a caller counted by the lockout who gets it right on the second try", "wrong\rsecret\r",
     false, "3/10"},
    {"a caller counted by the lockout who gets it wrong on every try", "one\rtwo\rthree\r", false,
     "3/10"},
};

void setUpLockout(const Scenario& scenario) {
  fakeSetEnvironment("TOLVANE_LOCKOUT", scenario.lockout);
  std::remove("GATE.CFG.lockout");
}

DoorFiles scenarioFiles(const Scenario& scenario) {
  DoorFiles files;
  files.screens[1].second = "PROMPT-START\r\nPROMPT-END\r\n";
  files.screens[4].second = "ACCESS-START\r\nACCESS-END\r\n";
  if (scenario.levelPass) files.info[10] = "10";
  return files;
}

class FaultTableTest : public DoorTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  long countSteps(const Scenario& scenario) {
    fakeReset();
    setUpLockout(scenario);
    injection = Injection{};
    callerTypes(1, scenario.typed);
    setStepObserver(injectFault);
    const bool letThrough = scenario.levelPass || contains(scenario.typed, "secret");
    EXPECT_EQ(runDoor(scenarioFiles(scenario)),
              letThrough ? RunOutcome::kLetThrough : RunOutcome::kRefused);
    setStepObserver(nullptr);
    return stepsSeen;
  }

  // `steps`: how many step checks the run makes without a fault.
  void checkRun(const Scenario& scenario, Fault fault, long step, long steps) {
    fakeReset();
    setUpLockout(scenario);
    injection = Injection{};
    injection.atStep = step;
    injection.fault = fault;
    callerTypes(1, scenario.typed);
    setStepObserver(injectFault);
    const RunOutcome outcome = runDoor(scenarioFiles(scenario));
    setStepObserver(nullptr);

    const FakeRecord& record = fakeRecord();
    const std::string where = std::string(scenario.sentence) +
                              (fault == kTimerExpires ? ", timer" : ", carrier") + " at step " +
                              std::to_string(step);
    EXPECT_FALSE(record.portOpen) << where;
    EXPECT_EQ(logOf("open").size(), logOf("close").size()) << where;

    // Before the door information is read the run counts as local and the
    // failure ending says so; both are the failure ending.
    const bool failed = contains(record.messages, "Password Incorrect");
    const bool dropped = contains(record.messages, "Carrier Dropped");
    const bool accessEverywhere =
        contains(record.localScreen, "ACCESS-END") && contains(record.remote, "ACCESS-END");

    // The ending that ends the run gives the status: the failure ending
    // (also when it starts inside the carrier-loss ending) 2, carrier loss
    // 3, and 0 only after a match or a pass rule: the access that a matched
    // password earned, or the pass with nothing shown at all.
    EXPECT_EQ(outcome, failed    ? RunOutcome::kRefused
                       : dropped ? RunOutcome::kHungUp
                                 : RunOutcome::kLetThrough)
        << where;
    if (outcome == RunOutcome::kLetThrough && scenario.levelPass) {
      EXPECT_TRUE(record.messages.empty() && record.remote.empty()) << where;
    } else if (outcome == RunOutcome::kLetThrough) {
      EXPECT_TRUE(accessEverywhere) << where;
      EXPECT_TRUE(injection.accessCompleteBefore || !injection.done) << where;
    }
    if (scenario.levelPass) {
      // No line is opened and no carrier watched; a timer expiry is acted
      // on until the run has begun to end, which its last two checks find.
      EXPECT_FALSE(dropped) << where;
      if (fault == kTimerExpires) {
        EXPECT_TRUE(failed || step >= steps - 1) << where;
      }
    } else if (fault == kTimerExpires) {
      EXPECT_FALSE(dropped) << where;
      EXPECT_TRUE(failed || injection.accessCompleteBefore) << where;
    } else {
      // A carrier lost after the last look at it (the final erase of a
      // failing run) is not noticed: the failure ending goes on.
      EXPECT_TRUE(dropped || failed || injection.accessCompleteBefore) << where;
      const bool rightPassword = contains(scenario.typed, "secret");
      EXPECT_FALSE(failed && !dropped && rightPassword) << where;
    }
    // Once the failure is decided, no further byte of the access screen.
    bool failureDecided = false;
    for (const auto& entry : record.log) {
      if (contains(entry.second, "Password Incorrect")) failureDecided = true;
      EXPECT_FALSE(failureDecided && contains(entry.second, "ACCESS")) << where;
    }
    // DTR moves only in a hang-up, twice down and up again.
    EXPECT_TRUE(failed || logOf("dtr").empty()) << where;
  }
};

TEST_P(FaultTableTest, EveryStepEndsTheRunSafely) {
  const Scenario& scenario = GetParam();
  const long steps = countSteps(scenario);
  ASSERT_GT(steps, scenario.levelPass ? 20 : 50);
  for (long step = 1; step <= steps; ++step) {
    checkRun(scenario, kTimerExpires, step, steps);
    checkRun(scenario, kCarrierDrops, step, steps);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultTableTest, ::testing::ValuesIn(kScenarios));

}  // namespace
