// Whole runs with TOLVANE_LOCKOUT set, one after another on the scripted
// platform, each with the calendar clock where the test puts it: refusals
// counted across runs, the at-once refusal, its end after M minutes, the
// count cleared by an access, and a state file that cannot serve.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "files/lockout_state.h"
#include "files/name_key.h"
#include "platform/fake/fake.h"
#include "platform/filesys.h"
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

// The console names the user as the door information file has it, as
// every other message does, though the count is kept by the name in any
// case.
TEST_F(LockoutRunTest, TheLockedOutUserIsNamedAsTheFileHasIt) {
  files_.info[1] = "  Bob Caller";
  for (int run = 0; run < 3; ++run) runAt(kStart + run * kMinute, "wrong\r");
  files_.info[1] = "BOB CALLER";
  EXPECT_EQ(runAt(kStart + 3 * kMinute, "secret\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "\nBOB CALLER is locked out until "))
      << fakeRecord().messages;
  files_.info[1] = "bob caller";
  EXPECT_EQ(runAt(kStart + 4 * kMinute, "secret\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "\nbob caller is locked out until "))
      << fakeRecord().messages;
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
  EXPECT_TRUE(contains(fakeRecord().runLog[0].second,
                       " outcome=refused status=2 node=0 tries=0 sandbox=full "
                       "lockout=yes user=\"JOHN CALLER\""))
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

// With neither in the file the gate's own node (TOLVANE_NODE) counts, and
// its file is the one made ready, and named to the sandbox, before the
// line's first byte.
TEST_F(LockoutRunTest, AFileWithNeitherCountsByTheGatesOwnNodeFromTheStart) {
  files_.info[1] = "";
  files_.info.resize(20);
  extraEnvironment_ = {{"TOLVANE_NODE", "7"}};
  EXPECT_EQ(runAt(kStart, "wrong\r", "1/10"), RunOutcome::kRefused);
  ASSERT_EQ(fakeRecord().sandboxFiles.readWrite.size(), 1u);
  EXPECT_EQ(fakeRecord().sandboxFiles.readWrite[0], fsFullPath("GATE.CFG") + ".lockout");
  EXPECT_TRUE(contains(readWhole("GATE.CFG.lockout"), "\nNODE 7\t"))
      << readWhole("GATE.CFG.lockout");
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "1/10"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "Node 7 is locked out until"))
      << fakeRecord().messages;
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

// A limit that is no limit is the sysop's to mend: a typing slip must not
// turn the lockout off, so the default stands, and says so.
TEST_F(LockoutRunTest, ALimitThatIsNoLimitIsAMessageAndTheDefaultLimit) {
  struct Row {
    std::string limit;
    std::string told;
  } rows[] = {
      {"three in ten",
       "TOLVANE_LOCKOUT is not N/M (refusals/minutes, for example 3/10); the limit is 5/15\n"},
      {"0/10", "TOLVANE_LOCKOUT counts 1 to 100 refusals; the limit is 5/15\n"},
  };
  for (const Row& row : rows) {
    std::filesystem::remove("GATE.CFG.lockout");
    EXPECT_EQ(runAt(kStart, "secret\r", row.limit), RunOutcome::kLetThrough) << row.limit;
    EXPECT_TRUE(prompted()) << row.limit;
    EXPECT_TRUE(contains(fakeRecord().messages, row.told))
        << row.limit << ": " << fakeRecord().messages;
    for (int run = 0; run < 5; ++run)
      EXPECT_EQ(runAt(kStart + run, "wrong\r", row.limit), RunOutcome::kRefused) << row.limit;
    EXPECT_EQ(runAt(kStart + 14 * kMinute, "secret\r", row.limit), RunOutcome::kRefused)
        << row.limit << ": five refusals lock the user out for fifteen minutes";
    EXPECT_FALSE(prompted()) << row.limit;
  }
}

// Without TOLVANE_LOCKOUT a gate still holds a guesser to 5 refusals in 15
// minutes (a host that never hangs up a refused caller would otherwise let
// one guess on for ever); TOLVANE_LOCKOUT=off is the one way to turn it
// off.
TEST_F(LockoutRunTest, WithoutTheSettingFiveRefusalsInFifteenMinutesLockTheUserOutUnlessOff) {
  for (int run = 0; run < 5; ++run)
    EXPECT_EQ(runAt(kStart + run * kMinute, "wrong\r", ""), RunOutcome::kRefused) << run;
  EXPECT_EQ(runAt(kStart + 5 * kMinute, "secret\r", ""), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "JOHN CALLER is locked out until 2023-11-14 22:32\n" + kRemoteFailure);
  EXPECT_EQ(runAt(kStart + 19 * kMinute, "secret\r", ""), RunOutcome::kLetThrough)
      << "fifteen minutes after the fifth";

  std::filesystem::remove("GATE.CFG.lockout");
  for (int run = 0; run < 6; ++run)
    EXPECT_EQ(runAt(kStart + run, "wrong\r", "off"), RunOutcome::kRefused) << run;
  EXPECT_EQ(runAt(kStart + 6, "secret\r", "off"), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().messages, kBanner) << "nothing said";
  EXPECT_FALSE(std::filesystem::exists("GATE.CFG.lockout")) << "no state file kept";
}

// The lockout on by default cannot keep out every caller of a gate for a
// state folder the sysop never chose: it says why it is not counting, in
// the run's record too, and the run goes on. One the sysop asked for
// refuses (AStateFileThatIsNoFileRefusesTheRun).
TEST_F(LockoutRunTest, TheDefaultLockoutWithoutAUsableStateFileSaysSoAndTheRunGoesOn) {
  extraEnvironment_ = {{"TOLVANE_LOG", "syslog"}};
  std::filesystem::create_directory("GATE.CFG.lockout");
  EXPECT_EQ(runAt(kStart, "secret\r", ""), RunOutcome::kLetThrough);
  EXPECT_TRUE(prompted());
  EXPECT_TRUE(contains(fakeRecord().messages, "No lockout: the lockout's state file " +
                                                  fsFullPath("GATE.CFG") +
                                                  ".lockout cannot be opened: "))
      << fakeRecord().messages;
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_TRUE(contains(fakeRecord().runLog[0].second, "cause=\"no lockout: the lockout's state "))
      << fakeRecord().runLog[0].second;
  EXPECT_FALSE(contains(fakeRecord().runLog[0].second, "lockout=yes"));
}

// A state file that cannot keep the count refuses the run before the
// prompt, as a lockout does; the record says why.
TEST_F(LockoutRunTest, AStateFileThatIsNoFileRefusesTheRun) {
  extraEnvironment_ = {{"TOLVANE_LOG", "syslog"}};
  std::filesystem::create_directory("GATE.CFG.lockout");
  EXPECT_EQ(runAt(kStart, "secret\r", "1/10"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
  EXPECT_TRUE(contains(fakeRecord().messages, "Refused at once: the lockout's state file "))
      << fakeRecord().messages;
  EXPECT_TRUE(contains(fakeRecord().messages, "GATE.CFG.lockout cannot be opened: "))
      << fakeRecord().messages;
  EXPECT_EQ(logOf("dtr").size(), 4u) << "the line is dropped as in every failure";
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_TRUE(contains(fakeRecord().runLog[0].second, " outcome=refused status=2 "));
  EXPECT_TRUE(contains(fakeRecord().runLog[0].second,
                       "lockout=yes user=\"JOHN CALLER\" cause=\"the lockout's state file "))
      << fakeRecord().runLog[0].second;
}

// One stray byte made the old gate start afresh, every user's count lost
// with it; the corrupt file is kept, renamed for the moment it was found.
TEST_F(LockoutRunTest, ACorruptStateFileIsSetAsideAndANewOneStarted) {
  std::ofstream("GATE.CFG.lockout", std::ios::binary) << "garbage\x01\n";
  EXPECT_EQ(runAt(kStart, "wrong\r", "2/10"), RunOutcome::kRefused);
  EXPECT_TRUE(prompted()) << "the run goes on";
  const std::string aside = "GATE.CFG.lockout.corrupt-20231114T221320Z";
  EXPECT_TRUE(contains(fakeRecord().messages, "GATE.CFG.lockout was corrupt: set aside as "))
      << fakeRecord().messages;
  EXPECT_TRUE(contains(fakeRecord().messages, aside + ", and a new one started\n"))
      << fakeRecord().messages;
  EXPECT_EQ(readWhole(aside), "garbage\x01\n") << "kept as it was";
  const std::string fresh = readWhole("GATE.CFG.lockout");
  EXPECT_EQ(fresh.rfind("TOLVANE lockout 1\nNAME ", 0), 0u) << fresh;
  // The new file counts on: the second refusal locks the user out.
  EXPECT_EQ(runAt(kStart + 1, "wrong\r", "2/10"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 2, "secret\r", "2/10"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
}

// A clock that was once set ahead leaves a lockout that would outlast the
// limit, and refusals that would never leave the window: the first run that
// sees them takes them back to now and writes the file so.
TEST_F(LockoutRunTest, ALockoutOrRefusalInTheFarFutureLastsNoLongerThanTheLimit) {
  const std::string user = lockoutUser("JOHN CALLER", nameKeyOf("JOHN CALLER"), "");
  const int64_t farAhead = kStart + 10LL * 365 * 86400;
  std::ofstream("GATE.CFG.lockout", std::ios::binary) << "TOLVANE lockout 1\n"
                                                      << user << "\t" << farAhead << "\t\n"
                                                      << "NODE 9\t0\t" << farAhead << "\n";
  EXPECT_EQ(runAt(kStart, "secret\r", "3/1"), RunOutcome::kRefused);
  EXPECT_FALSE(prompted());
  EXPECT_TRUE(contains(fakeRecord().messages, "JOHN CALLER is locked out until 2023-11-14 22:14\n"))
      << fakeRecord().messages;
  const std::string written = readWhole("GATE.CFG.lockout");
  EXPECT_TRUE(contains(written, user + "\t" + std::to_string(kStart + kMinute) + "\t\n"))
      << written;
  EXPECT_TRUE(contains(written, "NODE 9\t0\t" + std::to_string(kStart) + "\n")) << written;
  EXPECT_EQ(runAt(kStart + 59, "secret\r", "3/1"), RunOutcome::kRefused) << "locked out still";
  EXPECT_TRUE(contains(fakeRecord().messages, "until 2023-11-14 22:14\n"))
      << "the end does not move";
  EXPECT_EQ(runAt(kStart + kMinute, "secret\r", "3/1"), RunOutcome::kLetThrough)
      << "a minute after the first look";
}

// Two names alike in their first 64 bytes and more are two users.
// The run's record tells them apart too, by the key of the whole name.
TEST_F(LockoutRunTest, TheCountIsKeyedOnTheWholeName) {
  extraEnvironment_ = {{"TOLVANE_LOG", "syslog"}};
  const std::string common(100, 'N');
  files_.info[1] = common + "A";
  EXPECT_EQ(runAt(kStart, "wrong\r", "1/10"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStart + 1, "secret\r", "1/10"), RunOutcome::kRefused) << "locked out";
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  const std::string first = fakeRecord().runLog[0].second;
  files_.info[1] = common + "B";
  EXPECT_EQ(runAt(kStart + 2, "secret\r", "1/10"), RunOutcome::kLetThrough) << "another user";
  EXPECT_TRUE(prompted());
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  const std::string second = fakeRecord().runLog[0].second;
  const auto keyIn = [](const std::string& line) {
    const size_t at = line.find(" user-key=");
    return at == std::string::npos ? std::string("none") : line.substr(at, 27);
  };
  EXPECT_NE(keyIn(first), "none") << first;
  EXPECT_NE(keyIn(first), keyIn(second)) << first << "\n" << second;
  files_.info[1] = "JOHN CALLER";
  EXPECT_EQ(runAt(kStart + 3, "secret\r", "1/10"), RunOutcome::kLetThrough);
  EXPECT_EQ(keyIn(fakeRecord().runLog[0].second), "none") << "a name shown whole needs no key";
}

}  // namespace
