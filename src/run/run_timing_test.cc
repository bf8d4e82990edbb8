// The timing rules of the run timer and carrier loss, on whole runs. Each
// test moves the scripted clock at a chosen step check to make a condition
// happen exactly where the rule is easy to get wrong.
#include "console/console.h"
#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "step/error_trap.h"
#include "step/step_events.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kRemoteFailure = "\n\nPassword Incorrect, Dropping Carrier\n\n";
constexpr int64_t kExpiry = 2184;

std::vector<std::pair<int64_t, std::string>> dtrChanges() { return logOf("dtr"); }

using Changes = std::vector<std::pair<int64_t, std::string>>;

TEST_F(DoorTest, ExpiryDuringTheFailureEndingOfTheLastTryStartsItAgain) {
  DoorFiles files;
  files.config[4] = "1";
  callerTypes(2150, "x\r");  // wrong; the ending starts at tick 2151
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure + kRemoteFailure);
  // The second pause is cut at the expiry; the ending then runs whole.
  EXPECT_EQ(dtrChanges(), (Changes{{2151, "dtr 0"},
                                   {2169, "dtr 1"},
                                   {2184, "dtr 0"},
                                   {2202, "dtr 1"},
                                   {2220, "dtr 0"},
                                   {2238, "dtr 1"}}));
}

void jumpNearTheSecondExpiry(long) {
  // Inside the timer's own ending, just before its first pause: the next
  // expiry then falls in the middle of that pause.
  if (fakeTick() == kExpiry && logOf("dtr").size() == 1) fakeSetTick(2 * kExpiry - 8);
}

TEST_F(DoorTest, ExpiryInsideTheTimersOwnEndingIsOnlyRecorded) {
  DoorFiles files;
  setStepObserver(jumpNearTheSecondExpiry);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  Changes dtr = dtrChanges();
  ASSERT_EQ(dtr.size(), 4u);
  EXPECT_EQ(dtr[1].first - dtr[0].first, 2 * kExpiry - 8 + 18 - kExpiry);
}

void expireAfterCarrierDropped(long) {
  if (fakeRecord().messages.find("Carrier Dropped") != std::string::npos && fakeTick() < kExpiry)
    fakeSetTick(kExpiry);
}

TEST_F(DoorTest, ExpiryDuringTheCarrierEndingRunsTheFailureEndingAfterIt) {
  DoorFiles files;
  fakeCarrierLossAt(10);
  setStepObserver(expireAfterCarrierDropped);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nCarrier Dropped\n" + kRemoteFailure);
  EXPECT_EQ(dtrChanges().size(), 4u);
  EXPECT_EQ(logOf("close").size(), 1u);
}

int checksSinceCarrierLost = 0;
void expireTogetherWithCarrierLoss(long) {
  // The first check after the loss precedes the line poll that notices it;
  // at the second, carrier loss is pending and the timer is made due too.
  if (fakeCarrier()) return;
  if (++checksSinceCarrierLost == 2) fakeSetTick(kExpiry);
}

TEST_F(DoorTest, BothPendingAtOneCheckNeverWritesCarrierDropped) {
  DoorFiles files;
  fakeCarrierLossAt(10);
  checksSinceCarrierLost = 0;
  setStepObserver(expireTogetherWithCarrierLoss);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_EQ(dtrChanges().size(), 4u);
}

void expireDuringAccessScreen(long) {
  const std::string& local = fakeRecord().localScreen;
  if (local.size() >= 4 && local.compare(local.size() - 4, 4, "top!") == 0 && fakeTick() < kExpiry)
    fakeSetTick(kExpiry);
}

TEST_F(DoorTest, ExpiryDuringTheAccessScreenFailsTheCaller) {
  DoorFiles files;
  files.screens[4].second = "top!\r\nmiddle\r\nbottom\r\n";
  callerTypes(1, "SECRET\r");
  setStepObserver(expireDuringAccessScreen);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_EQ(fakeRecord().localScreen, "p2******top!");
  EXPECT_EQ(fakeRecord().remote, "p2******");
  EXPECT_EQ(dtrChanges().size(), 4u);
}

void expireOnceAnErrorIsCaught(long) {
  if (errorFlag() == 1 && fakeTick() < kExpiry) fakeSetTick(kExpiry);
}

TEST_F(DoorTest, ExpiryAfterACaughtErrorIsActedOnAtTheNextCheck) {
  DoorFiles files;
  files.config.resize(11);  // the read of line 12 fails under the trap
  setStepObserver(expireOnceAnErrorIsCaught);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  setStepObserver(nullptr);
  // The failure ending, not the display-file report. The run had not opened
  // the line yet: the ending opens it, so that the drops reach the caller.
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_EQ(logOf("open").size(), 1u);
  EXPECT_EQ(logOf("open").front().first, kExpiry);
  EXPECT_EQ(dtrChanges(), (Changes{{kExpiry, "dtr 0"},
                                   {kExpiry + 18, "dtr 1"},
                                   {kExpiry + 36, "dtr 0"},
                                   {kExpiry + 54, "dtr 1"}}));
  EXPECT_EQ(logOf("close").size(), 1u);
  EXPECT_TRUE(fakeRecord().remote.empty()) << "the caller never saw a screen";
}

TEST_F(DoorTest, ExpiryBeforeTheLineIsOpenedOnALineThatCannotBeOpenedIsStatus1) {
  DoorFiles files;
  files.config.resize(11);
  fakeFailOpen("COM1 (/dev/ttyS0): Permission denied");
  setStepObserver(expireOnceAnErrorIsCaught);
  ASSERT_EQ(runDoor(files), RunOutcome::kCouldNotRun);
  setStepObserver(nullptr);
  EXPECT_EQ(fakeRecord().messages,
            kBanner + kRemoteFailure +
                "Cannot open the caller's line: COM1 (/dev/ttyS0): Permission denied\n");
  EXPECT_TRUE(dtrChanges().empty());
}

// A key cuts only the pause it goes down in: one already waiting (the key
// that cut the pause before) is no new key for the pauses behind it, so the
// other drop of DTR still lasts its second; and no key cuts a drop of DTR
// to less than 11 ticks (0.55 s). Keys are left unread.
TEST_F(DoorTest, LocalKeyDuringTheHangUpCutsOnlyThePauseInProgress) {
  struct Row {
    const char* sentence;
    std::vector<int64_t> keyTicks;
    Changes dtr;
  } rows[] = {
      {"a key early in the first drop ends it at 11 ticks, and the next two run in full",
       {1},
       {{0, "dtr 0"}, {11, "dtr 1"}, {29, "dtr 0"}, {47, "dtr 1"}}},
      {"a key late in the first drop ends it when it goes down",
       {14},
       {{0, "dtr 0"}, {14, "dtr 1"}, {32, "dtr 0"}, {50, "dtr 1"}}},
      {"a key in each of the last two pauses cuts each of them",
       {25, 40},
       {{0, "dtr 0"}, {18, "dtr 1"}, {25, "dtr 0"}, {40, "dtr 1"}}},
      {"a key held down ends every pause, neither drop before 11 ticks",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
       {{0, "dtr 0"}, {11, "dtr 1"}, {12, "dtr 0"}, {23, "dtr 1"}}},
      {"a key that waits before the hang-up begins cuts none",
       {0},
       {{0, "dtr 0"}, {18, "dtr 1"}, {36, "dtr 0"}, {54, "dtr 1"}}},
  };
  for (const Row& row : rows) {
    fakeReset();
    DoorFiles files;
    files.config[4] = "0";  // no tries: the hang-up starts at tick 0
    for (int64_t tick : row.keyTicks) fakeKeyAt(tick, "q");
    EXPECT_EQ(runDoor(files), RunOutcome::kRefused) << row.sentence;
    EXPECT_EQ(dtrChanges(), row.dtr) << row.sentence;
    for (size_t i = 0; i < row.keyTicks.size(); ++i) EXPECT_EQ(pollKey(), "q") << row.sentence;
  }
}

TEST_F(DoorTest, CarrierLossDuringTheHangUpGoesUnnoticed) {
  DoorFiles files;
  files.config[4] = "0";
  fakeCarrierLossAt(3);
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_EQ(dtrChanges().size(), 4u);
}

TEST_F(DoorTest, HangUpDuringThePromptDropsTheRestOfTheLine) {
  DoorFiles files;
  files.screens[1].second = "first line\r\nsecond line\r\n";
  fakeCarrierLossAfterSent(5);
  ASSERT_EQ(runDoor(files), RunOutcome::kHungUp);
  EXPECT_EQ(fakeRecord().remote, "first");
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nCarrier Dropped\n");
  EXPECT_TRUE(dtrChanges().empty());
}

}  // namespace
