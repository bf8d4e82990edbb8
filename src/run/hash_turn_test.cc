// Hash checks taking turns, on the scripted platform with real slot files in
// the test's directory: the test holds places from outside, as the gates of
// other nodes would. A check with a free place runs at once and gives it
// back; one without waits, and the run timer or a hang-up still ends the run
// that waits; the place is where the state directory is; what cannot serve
// costs a message and the limit, never the run.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/slot_files.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
// SECRET, at the smallest cost Argon2 allows, so a run takes no time.
const std::string kSecretHash =
    "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$de5+eZgveW3S8r7jFDIN4Xpn31oiLtYHRxQ5o60DBHQ";
constexpr int64_t kRunTimerTicks = 2184;

class HashTurnTest : public DoorTest {
 protected:
  void TearDown() override {
    for (SlotSetHandle held : held_) slotsClose(held);
    DoorTest::TearDown();
  }
  // Takes `places` places of the set `base` ("tolvane-hash-slot." in a
  // directory), one set each, as that many other gates hashing would.
  void hold(const std::string& base, int count, int places) {
    for (int i = 0; i < places; ++i) {
      SlotSetHandle set = 0;
      ASSERT_EQ(slotsOpen(base, count, &set), "");
      held_.push_back(set);
      ASSERT_TRUE(slotTake(set));
    }
  }
  RunOutcome runHashed(const std::string& typed) {
    files_.config[3] = kSecretHash;
    callerTypes(1, typed);
    return runDoor(files_);
  }
  int64_t exitTick() {
    const auto exits = logOf("exit");
    return exits.empty() ? -1 : exits.back().first;
  }

  DoorFiles files_;
  std::vector<SlotSetHandle> held_;
};

TEST_F(HashTurnTest, AFreePlaceLetsTheCheckRunAtOnceAndIsGivenBack) {
  fakeSetEnvironment("TOLVANE_HASH_SLOTS", "2");
  hold("./tolvane-hash-slot.", 2, 1);
  EXPECT_EQ(runHashed("secret\r"), RunOutcome::kLetThrough);
  EXPECT_TRUE(logOf("slot-wait").empty());
  EXPECT_EQ(fakeRecord().messages, kBanner);
  EXPECT_TRUE(std::filesystem::exists("tolvane-hash-slot.2"));
  // Given back: the place the door took is free again.
  hold("./tolvane-hash-slot.", 2, 1);
}

TEST_F(HashTurnTest, WithEveryPlaceTakenTheRunWaitsUntilItsTimerRefusesTheCaller) {
  // By default as many places as processors: two on the scripted machine.
  hold("./tolvane-hash-slot.", 2, 2);
  EXPECT_EQ(runHashed("secret\r"), RunOutcome::kRefused);
  EXPECT_FALSE(logOf("slot-wait").empty());
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nPassword Incorrect, Dropping Carrier\n\n");
  EXPECT_EQ(fakeRecord().remote.find("a2"), std::string::npos) << "never let through";
  const auto dtr = logOf("dtr");
  ASSERT_FALSE(dtr.empty());
  EXPECT_GE(dtr.front().first, kRunTimerTicks);
  EXPECT_LE(dtr.front().first, kRunTimerTicks + 2) << "the timer ends the wait on time";
}

TEST_F(HashTurnTest, ACallerWhoHangsUpWhileWaitingEndsTheRunAsAHangUp) {
  fakeSetEnvironment("TOLVANE_HASH_SLOTS", "1");
  hold("./tolvane-hash-slot.", 1, 1);
  fakeCarrierLossAt(100);
  EXPECT_EQ(runHashed("secret\r"), RunOutcome::kHungUp);
  EXPECT_EQ(fakeRecord().messages, kBanner + "\n\nCarrier Dropped\n");
  EXPECT_GE(exitTick(), 100);
  EXPECT_LE(exitTick(), 102) << "the carrier is looked at between waits";
}

// Where the places are and how many there are.
TEST_F(HashTurnTest, ThePlacesAreInTheStateDirectoryAndAsManyAsTheVariableSays) {
  struct Row {
    const char* sentence;
    std::string slots;     // TOLVANE_HASH_SLOTS, "" for unset
    bool stateDir;         // TOLVANE_STATE_DIR names ./state
    int held;              // places taken by others beforehand
    bool waits;            // the check has to wait (and the timer ends the run)
    std::string messages;  // after the banner
  };
  const std::string refused = "\n\nPassword Incorrect, Dropping Carrier\n\n";
  const Row rows[] = {
      {"three places, two taken: the third is free", "3", false, 2, false, ""},
      {"one place, taken", "1", false, 1, true, refused},
      {"the state directory holds the places", "1", true, 1, true, refused},
      {"a count out of range: as many as processors, two, both taken", "0", false, 2, true,
       "TOLVANE_HASH_SLOTS is not a number from 1 to 1024: hash checks take turns in 2 slots\n" +
           refused},
      {"not a number: the same", "two", false, 1, false,
       "TOLVANE_HASH_SLOTS is not a number from 1 to 1024: hash checks take turns in 2 slots\n"},
  };
  std::filesystem::create_directory("state");
  for (const Row& row : rows) {
    fakeReset();
    for (SlotSetHandle set : held_) slotsClose(set);
    held_.clear();
    if (!row.slots.empty()) fakeSetEnvironment("TOLVANE_HASH_SLOTS", row.slots);
    if (row.stateDir) fakeSetEnvironment("TOLVANE_STATE_DIR", "state");
    const int count = row.slots == "3" ? 3 : row.slots == "1" ? 1 : 2;
    hold(row.stateDir ? "state/tolvane-hash-slot." : "./tolvane-hash-slot.", count, row.held);
    EXPECT_EQ(runHashed("secret\r"), row.waits ? RunOutcome::kRefused : RunOutcome::kLetThrough)
        << row.sentence;
    EXPECT_EQ(logOf("slot-wait").empty(), !row.waits) << row.sentence;
    EXPECT_EQ(fakeRecord().messages, kBanner + row.messages) << row.sentence;
  }
}

TEST_F(HashTurnTest, SlotFilesThatCannotServeCostAMessageAndTheLimitNotTheRun) {
  fakeSetEnvironment("TOLVANE_STATE_DIR", "nowhere");
  fakeSetEnvironment("TOLVANE_LOCKOUT", "off");
  EXPECT_EQ(runHashed("secret\r"), RunOutcome::kLetThrough);
  // The system's reason ends the line, in its own words on each platform.
  const std::string said =
      kBanner +
      "No limit on hash checks: the slot file nowhere/tolvane-hash-slot.1 cannot be opened: ";
  EXPECT_EQ(fakeRecord().messages.rfind(said, 0), 0u) << fakeRecord().messages;
  EXPECT_EQ(std::count(fakeRecord().messages.begin(), fakeRecord().messages.end(), '\n'), 2);
}

TEST_F(HashTurnTest, APlainPasswordAndAnEmptyAttemptNeedNoTurn) {
  fakeSetEnvironment("TOLVANE_HASH_SLOTS", "1");
  hold("./tolvane-hash-slot.", 1, 1);
  callerTypes(1, "secret\r");
  EXPECT_EQ(runDoor(files_), RunOutcome::kLetThrough) << "a plain password";
  fakeReset();
  fakeSetEnvironment("TOLVANE_HASH_SLOTS", "1");
  files_.config[4] = "2";
  EXPECT_EQ(runHashed("\rsecret\r"), RunOutcome::kRefused)
      << "the empty try is refused at once, the next waits";
  EXPECT_EQ(fakeRecord().remote.find("a2"), std::string::npos);
}

}  // namespace
