// The four rules of the check before every step, one table: each row sets
// the conditions up on the scripted clock, runs one check and says which
// handler (if any) it started. A handler never returns, so the test's
// handlers leave by throwing what they are.
#include "step/step_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "line/serial.h"
#include "platform/fake/fake.h"

namespace {

constexpr int64_t kPeriod = 2184;  // 120 seconds

struct Started {
  std::string handler;
};

// What a handler does before it leaves: nothing, or a check of its own
// (the check inside an ending's next step).
std::function<void()> insideHandler;

[[noreturn]] void leave(const char* name) {
  if (insideHandler) {
    std::function<void()> inner = std::move(insideHandler);
    insideHandler = nullptr;
    inner();
  }
  throw Started{name};
}
void onTimer() { leave("timer"); }
void onCarrier() { leave("carrier"); }

// The handler a check starts, or "" when it starts none.
std::string check() {
  try {
    checkPending();
  } catch (const Started& started) {
    return started.handler;
  }
  return "";
}

struct Row {
  const char* says;
  std::function<void()> setUp;
  std::string started;
};

class StepEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    closePort();
    fakeReset();
    resetStepEvents();
    insideHandler = nullptr;
    armTimer(120, onTimer);
    armCarrierLoss(onCarrier);
  }
  void TearDown() override {
    closePort();
    resetStepEvents();
  }
};

TEST_F(StepEvents, EachRuleAsOneCheckSeesIt) {
  const std::vector<Row> rows = {
      {.says = "a check with nothing pending starts no handler", .setUp = [] {}, .started = ""},
      {.says = "a due timer starts its handler at the next check",
       .setUp = [] { fakeSetTick(kPeriod); },
       .started = "timer"},
      {.says = "a timer not yet due starts nothing",
       .setUp = [] { fakeSetTick(kPeriod - 1); },
       .started = ""},
      {.says = "carrier loss starts its handler at the next check",
       .setUp = [] { signalCarrierLoss(); },
       .started = "carrier"},
      {.says = "with both pending the check starts one, carrier loss first",
       .setUp =
           [] {
             fakeSetTick(kPeriod);
             signalCarrierLoss();
           },
       .started = "carrier"},
      {.says = "inside the carrier handler, the timer still starts at the next check",
       .setUp =
           [] {
             fakeSetTick(kPeriod);
             signalCarrierLoss();
             insideHandler = [] { EXPECT_EQ(check(), "timer"); };
           },
       .started = "carrier"},
      {.says = "inside the timer's own handler, a new expiry is only recorded",
       .setUp =
           [] {
             fakeSetTick(kPeriod);
             insideHandler = [] {
               fakeSetTick(2 * kPeriod);
               EXPECT_EQ(check(), "");
               EXPECT_TRUE(timerExpiryPending());
             };
           },
       .started = "timer"},
      {.says = "inside the carrier handler, a second loss is only recorded",
       .setUp =
           [] {
             signalCarrierLoss();
             insideHandler = [] {
               signalCarrierLoss();
               EXPECT_EQ(check(), "");
             };
           },
       .started = "carrier"},
      {.says = "once the run has begun to end nothing is acted on",
       .setUp =
           [] {
             beginEnding();
             fakeSetTick(kPeriod);
             signalCarrierLoss();
           },
       .started = ""},
      {.says = "a lost carrier the serial link found is acted on at the next check",
       .setUp =
           [] {
             openPort(1);
             fakeCarrierLossAt(0);
             EXPECT_EQ(inputWaiting(), 0);
           },
       .started = "carrier"},
      {.says = "a lost carrier found in carrier-watch mode 0 is no event",
       .setUp =
           [] {
             openPort(1);
             setCarrierWatch(0);
             fakeCarrierLossAt(0);
             EXPECT_EQ(inputWaiting(), 0);
           },
       .started = ""},
  };
  for (const Row& row : rows) {
    SetUp();
    row.setUp();
    EXPECT_EQ(check(), row.started) << row.says;
  }
}

TEST_F(StepEvents, TheTimerIsPeriodicAndMissedExpiriesCollapseIntoOne) {
  fakeSetTick(kPeriod);
  EXPECT_TRUE(timerExpiryPending());
  EXPECT_EQ(timerDeadline(), 2 * kPeriod);
  // Three periods pass with nobody looking: one expiry is pending, and the
  // next falls a whole period after the last one missed.
  fakeSetTick(5 * kPeriod + 7);
  EXPECT_TRUE(timerExpiryPending());
  EXPECT_EQ(timerDeadline(), 6 * kPeriod);
  EXPECT_EQ(check(), "timer");
}

TEST_F(StepEvents, ALossSignalledBeforeTheEventIsArmedIsDropped) {
  resetStepEvents();
  signalCarrierLoss();
  armCarrierLoss(onCarrier);
  EXPECT_EQ(check(), "");
}

}  // namespace
