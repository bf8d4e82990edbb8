// Whole runs with TOLVANE_LOCKOUT set, one after another on the scripted
// platform, each with the calendar clock where the test puts it: refusals
// counted across runs, the at-once refusal, its end after M minutes, the
// count cleared by an access, and a state file that cannot serve.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"
#include "tests/support/text_checks.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kRemoteFailure = "\n\nPassword Incorrect, Dropping Carrier\n\n";
// 2023-11-14 22:13:20 UTC, where the scripted calendar starts.
constexpr int64_t kStart = 1700000000;
constexpr int64_t kMinute = 60;

class LockoutRunTest : public DoorTest {
 protected:
  // One run at `seconds` on the calendar, with TOLVANE_LOCKOUT = `limit`;
  // the caller types `typed` (one try a run) and hangs up afterwards when
  // `hangsUp`.
  RunOutcome runAt(int64_t seconds, const std::string& typed, const std::string& limit = "3/10",
                   bool hangsUp = false) {
    fakeReset();
    fakeSetWallClock(seconds);
    fakeSetEnvironment("TOLVANE_LOCKOUT", limit);
    for (const auto& [name, value] : extraEnvironment_) fakeSetEnvironment(name, value);
    callerTypes(1, typed);
    if (hangsUp) fakeCarrierLossAt(40);
    files_.config[4] = hangsUp ? "2" : "1";
    return runDoor(files_);
  }
  bool prompted() const { return contains(fakeRecord().remote, "p2"); }

  DoorFiles files_;
  std::vector<std::pair<std::string, std::string>> extraEnvironment_;
};

TEST_F(LockoutRunTest, ThreeRefusalsThenRefusedAtOnceUntilTenMinutesAreUp) {
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(runAt(kStart + run * kMinute, "wrong\r"), RunOutcome::kRefused) << "run " << run;
    EXPECT_TRUE(prompted()) << "run " << run;
  }
  // The third refusal, at 22:15:20, locks the user out until 22:25:20.
  EXPECT_EQ(runAt(kStart + 3 * kMinute, "secret\r"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted()) << "no prompt, and the right password is not even asked for";
  EXPECT_EQ(fakeRecord().remote, "");
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "JOHN CALLER is locked out until 2023-11-14 22:25\n" + kRemoteFailure);
  EXPECT_EQ(logOf("dtr").size(), 4u) << "the line is dropped as in every failure";

  EXPECT_EQ(runAt(kStart + 12 * kMinute - 1, "secret\r"), RunOutcome::kRefused)
      << "a second before the end";
  EXPECT_FALSE(prompted());
  EXPECT_EQ(runAt(kStart + 12 * kMinute, "secret\r"), RunOutcome::kLetThrough)
      << "the lockout is over";
  EXPECT_TRUE(prompted());
}

TEST_F(LockoutRunTest, TheAtOnceRefusalIsLoggedAsARefusalMarkedAsALockout) {
  extraEnvironment_ = {{"TOLVANE_LOG", "syslog"}};
  for (int run = 0; run < 3; ++run) {
    runAt(kStart + run * kMinute, "wrong\r");
    ASSERT_EQ(fakeRecord().runLog.size(), 1u);
    EXPECT_FALSE(contains(fakeRecord().runLog[0].second, "lockout")) << "an ordinary refusal";
  }
  EXPECT_EQ(runAt(kStart + 3 * kMinute, "secret\r"), RunOutcome::kRefused);
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_TRUE(
      contains(fakeRecord().runLog[0].second,
               "user=\"JOHN CALLER\" outcome=refused tries=0 status=2 sandbox=full lockout=yes"))
      << fakeRecord().runLog[0].second;
}

TEST_F(LockoutRunTest, RefusalsOlderThanTheWindowNoLongerCount) {
  EXPECT_EQ(runAt(kStart, "wrong\r"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 9 * kMinute, "wrong\r"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 11 * kMinute, "wrong\r"), RunOutcome::kRefused)
      << "the first is out of the window";
  EXPECT_EQ(runAt(kStart + 11 * kMinute, "secret\r"), RunOutcome::kLetThrough);
  EXPECT_TRUE(prompted());
}

TEST_F(LockoutRunTest, AHangUpAfterAWrongGuessIsARefusalToo) {
  EXPECT_EQ(runAt(kStart, "wrong\r", "2/10", true), RunOutcome::kHungUp);
  EXPECT_EQ(runAt(kStart + 1, "wrong\r", "2/10", true), RunOutcome::kHungUp);
  EXPECT_EQ(runAt(kStart + 2, "secret\r", "2/10"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
}

TEST_F(LockoutRunTest, TheRightPasswordClearsTheCount) {
  EXPECT_EQ(runAt(kStart, "wrong\r", "2/10"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "2/10"), RunOutcome::kLetThrough);
  EXPECT_EQ(runAt(kStart + 2, "wrong\r", "2/10"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 3, "secret\r", "2/10"), RunOutcome::kLetThrough)
      << "one refusal since the access";
  EXPECT_TRUE(prompted());
}

TEST_F(LockoutRunTest, EachUserHasACountOfItsOwn) {
  EXPECT_EQ(runAt(kStart, "wrong\r", "1/10"), RunOutcome::kRefused);
  files_.info[1] = "JANE CALLER";
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "1/10"), RunOutcome::kLetThrough)
      << "another user is not locked out";
  files_.info[1] = "john caller";
  EXPECT_EQ(runAt(kStart + 2, "secret\r", "1/10"), RunOutcome::kRefused)
      << "the name is the same in any case";
  EXPECT_FALSE(prompted());
}

TEST_F(LockoutRunTest, AFileWithoutANameCountsByTheNode) {
  files_.info[1] = "";
  files_.info[23] = "5";
  EXPECT_EQ(runAt(kStart, "wrong\r", "1/10"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "1/10"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "Node 5 is locked out until 2023-11-14 22:23\n"))
      << fakeRecord().messages;
  files_.info[23] = "6";
  EXPECT_EQ(runAt(kStart + 2, "secret\r", "1/10"), RunOutcome::kLetThrough) << "another node";

  // A file with neither, cut before line 24: nobody to count.
  files_.info.resize(20);
  EXPECT_EQ(runAt(kStart + 3, "secret\r", "1/10"), RunOutcome::kLetThrough);
  EXPECT_TRUE(
      contains(fakeRecord().messages, "No lockout: no user name or node to count refusals by\n"));
}

TEST_F(LockoutRunTest, UnderTheStateDirectoryTheFileIsNamedAfterTheConfiguration) {
  std::filesystem::create_directory("state");
  extraEnvironment_ = {{"TOLVANE_STATE_DIR", dir_ + "/state"}};
  EXPECT_EQ(runAt(kStart, "wrong\r", "1/10"), RunOutcome::kRefused);
  EXPECT_FALSE(std::filesystem::exists("GATE.CFG.lockout"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("state")) {
    ++files;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.rfind("GATE.CFG-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("GATE.CFG-12345678.lockout").size()) << name;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "1/10"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
}

// Whatever is wrong with the lockout, the run goes on to the prompt and the
// right password still lets the caller through.
TEST_F(LockoutRunTest, ALockoutThatCannotServeIsAMessageAndNoLockout) {
  struct Row {
    const char* sentence;
    std::string limit;
    std::function<void()> make;
    std::string told;
  };
  const Row rows[] = {
      {"a state file that is a directory", "1/10",
       [] { std::filesystem::create_directory("GATE.CFG.lockout"); },
       "No lockout: the state file "},
      {"a limit that is not N/M", "three in ten", [] {},
       "No lockout: TOLVANE_LOCKOUT is not N/M (refusals/minutes, for example 3/10)"},
      {"a limit of no refusals", "0/10", [] {},
       "No lockout: TOLVANE_LOCKOUT counts 1 to 100 refusals"},
      {"a corrupt state file", "1/10",
       [] { std::ofstream("GATE.CFG.lockout", std::ios::binary) << "garbage\x01\n"; },
       "The lockout state file "},
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all("GATE.CFG.lockout");
    row.make();
    EXPECT_EQ(runAt(kStart, "secret\r", row.limit), RunOutcome::kLetThrough) << row.sentence;
    EXPECT_TRUE(prompted()) << row.sentence;
    EXPECT_TRUE(contains(fakeRecord().messages, row.told))
        << row.sentence << ": " << fakeRecord().messages;
  }
  EXPECT_EQ(readWhole("GATE.CFG.lockout"), "TOLVANE lockout 1\n")
      << "the corrupt file started afresh, and the access cleared the run's count";
}

}  // namespace
