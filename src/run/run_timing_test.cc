// The timing rules of the run timer and carrier loss, on whole runs. Each
// test moves the scripted clock at a chosen step check to make a condition
// happen exactly where the rule is easy to get wrong.
#include "platform/console.h"
#include "platform/fake.h"
#include "run/door_test_support.h"
#include "run/startup_errors.h"
#include "step/error_trap.h"
#include "step/step_events.h"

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
  ASSERT_EQ(runDoor(files), 0);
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
  ASSERT_EQ(runDoor(files), 0);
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
  ASSERT_EQ(runDoor(files), 0);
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
  ASSERT_EQ(runDoor(files), 0);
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
  ASSERT_EQ(runDoor(files), 0);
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
  ASSERT_EQ(runDoor(files), 0);
  setStepObserver(nullptr);
  // The failure ending, not the display-file report; the line was never
  // opened, so there is no DTR to drop.
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_TRUE(dtrChanges().empty());
}

TEST_F(DoorTest, LocalKeyDuringTheHangUpCutsThePausesAndStaysUnread) {
  DoorFiles files;
  files.config[4] = "0";
  fakeKeyAt(5, "q");
  ASSERT_EQ(runDoor(files), 0);
  EXPECT_EQ(dtrChanges(), (Changes{{0, "dtr 0"}, {5, "dtr 1"}, {5, "dtr 0"}, {5, "dtr 1"}}));
  EXPECT_EQ(pollKey(), "q");
}

TEST_F(DoorTest, CarrierLossDuringTheHangUpGoesUnnoticed) {
  DoorFiles files;
  files.config[4] = "0";
  fakeCarrierLossAt(3);
  ASSERT_EQ(runDoor(files), 0);
  EXPECT_EQ(fakeRecord().messages, kBanner + kRemoteFailure);
  EXPECT_EQ(dtrChanges().size(), 4u);
}

TEST_F(DoorTest, HangUpDuringThePromptDropsTheRestOfTheLine) {
  DoorFiles files;
  files.screens[1].second = "first line\r\nsecond line\r\n";
  fakeCarrierLossAfterSent(5);
  ASSERT_EQ(runDoor(files), 0);
  EXPECT_EQ(fakeRecord().remote, "first");
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nCarrier Dropped\n");
  EXPECT_TRUE(dtrChanges().empty());
}

}  // namespace
