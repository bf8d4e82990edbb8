// Whole runs with a keys file (TOLVANE_KEYS) on the scripted platform, the
// calendar clock where each test puts it: a caller with a key types the
// code of the moment, never line 4; the window of three steps; a code taken
// on one node or at one gate refused on every other that shares the keys
// file; the lockout that keys bring; every fault of the keys file a
// start-up error before the line opens.
#include <filesystem>
#include <string>

#include "files/key_uri.h"
#include "files/one_time_code.h"
#include "platform/fake/fake.h"
#include "platform/filesys.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"
#include "tests/support/text_checks.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kRemoteFailure = "\n\nPassword Incorrect, Dropping Carrier\n\n";
// "12345678901234567890", 160 bits.
const std::string kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kJohnsLine = "John Caller\totpauth://totp/BBS:John?secret=" + kSecret + "\n";
// The first second of a 30-second step, 2023-11-14 22:13:30 UTC.
constexpr int64_t kStepStart = 1700000010;
constexpr int64_t kStep = kStepStart / 30;

std::string codeOf(int64_t step, const std::string& secret = kSecret) {
  OneTimeKey key;
  decodeBase32(secret, &key.secret);
  std::string code;
  std::string failure;
  oneTimeCode(key, step, &code, &failure);
  return code;
}

class OneTimeCodeRunTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    writeKeys(kJohnsLine);
  }
  // The keys file, its owner's alone.
  void writeKeys(const std::string& text) {
    writeFile("tolvane.keys", text);
    std::filesystem::permissions(
        "tolvane.keys", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace);
  }
  // One run at `seconds` on the calendar in which the caller types `typed`.
  RunOutcome runAt(int64_t seconds, const std::string& typed,
                   const std::string& gate = "GATE.CFG") {
    fakeReset();
    fakeSetWallClock(seconds);
    fakeSetEnvironment("TOLVANE_KEYS", dir_ + "/tolvane.keys");
    fakeSetEnvironment("TOLVANE_LOG", "syslog");
    for (const auto& [name, value] : environment_) fakeSetEnvironment(name, value);
    if (!gcryptFailure_.empty()) fakeFailGcrypt(gcryptFailure_);
    callerTypes(1, typed);
    writeFile(gate, crlfLines(files_.config));
    return runDoor(files_, gate);
  }
  std::string logLine() const {
    return fakeRecord().runLog.empty() ? "" : fakeRecord().runLog[0].second;
  }

  DoorFiles files_;
  std::vector<std::pair<std::string, std::string>> environment_;
  std::string gcryptFailure_;  // libgcrypt cannot be loaded, for this reason
};

TEST_F(OneTimeCodeRunTest, ACallerWithAKeyTypesTheCodeAndNeverTheLine4Password) {
  files_.config[4] = "2";
  EXPECT_EQ(runAt(kStepStart + 5, "secret\r" + codeOf(kStep) + "\r"), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().remote, "p2" + std::string(6, '*') + std::string(6, '\b') +
                                     std::string(6, ' ') + std::string(6, '\b') + "******a2");
  EXPECT_EQ(fakeRecord().messages, kBanner);
  EXPECT_TRUE(contains(logLine(), "outcome=let-through status=0 node=0 tries=2 ")) << logLine();
  EXPECT_FALSE(contains(logLine(), "replayed")) << logLine();
}

TEST_F(OneTimeCodeRunTest, ACallerWithoutAKeyIsAskedForLine4AsBefore) {
  files_.info[1] = "JANE DOE";
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\rsecret\r"), RunOutcome::kLetThrough);
  EXPECT_TRUE(contains(logLine(), "tries=2")) << "the code was no password: " << logLine();
}

// The library that checks a code is loaded for a caller who has a key and
// for no other; without it, a caller with a key is a start-up error, since
// the gate could not check the code.
TEST_F(OneTimeCodeRunTest, OnlyACallerWithAKeyNeedsTheLibraryAndWithoutItTheGateDoesNotStart) {
  gcryptFailure_ = "libgcrypt.so.20: cannot open shared object file";
  files_.info[1] = "JANE DOE";
  EXPECT_EQ(runAt(kStepStart, "secret\r"), RunOutcome::kLetThrough);
  EXPECT_FALSE(fakeGcryptAskedFor()) << "no key, no library";
  files_.info[1] = "JOHN CALLER";
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kStartupError);
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "\n" + dir_ +
                "/tolvane.keys: the one-time codes cannot be checked: libgcrypt.so.20: cannot open "
                "shared object file\n\nExiting on error 3 \n");
  EXPECT_TRUE(logOf("open").empty()) << "the line was never opened";
}

// The step of the moment and the one either side, at both ends of a step.
TEST_F(OneTimeCodeRunTest, TheCodesOfThreeStepsAreTakenAndNoOthers) {
  struct Row {
    const char* sentence;
    int64_t at;
    int64_t step;
    RunOutcome outcome;
  };
  const Row rows[] = {
      {"the step's first second, its own code", kStepStart, kStep, RunOutcome::kLetThrough},
      {"the step's first second, the code before", kStepStart, kStep - 1, RunOutcome::kLetThrough},
      {"the step's first second, the code after", kStepStart, kStep + 1, RunOutcome::kLetThrough},
      {"the step's first second, two steps back", kStepStart, kStep - 2, RunOutcome::kRefused},
      {"the step's first second, two steps ahead", kStepStart, kStep + 2, RunOutcome::kRefused},
      {"the step's last second, the code before", kStepStart + 29, kStep - 1,
       RunOutcome::kLetThrough},
      {"the step's last second, the code after", kStepStart + 29, kStep + 1,
       RunOutcome::kLetThrough},
      {"the step's last second, two steps back", kStepStart + 29, kStep - 2, RunOutcome::kRefused},
      {"the step's last second, two steps ahead", kStepStart + 29, kStep + 2, RunOutcome::kRefused},
  };
  files_.config[4] = "1";
  for (const Row& row : rows) {
    std::filesystem::remove("tolvane.keys.used");
    EXPECT_EQ(runAt(row.at, codeOf(row.step) + "\r"), row.outcome) << row.sentence;
    EXPECT_FALSE(contains(logLine(), "replayed")) << row.sentence;
  }
}

TEST_F(OneTimeCodeRunTest, ACodeTakenOnOneNodeIsRefusedOnAnotherAsAReplay) {
  files_.config[4] = "1";
  files_.info[23] = "1";
  EXPECT_EQ(runAt(kStepStart + 3, codeOf(kStep) + "\r"), RunOutcome::kLetThrough);
  files_.info[23] = "2";
  EXPECT_EQ(runAt(kStepStart + 9, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "Code replayed for JOHN CALLER: someone may be reading the line\n" +
                kRemoteFailure);
  EXPECT_TRUE(contains(
      logLine(),
      "outcome=refused status=2 node=2 tries=1 sandbox=full replayed=yes user=\"JOHN CALLER\""))
      << logLine();
  EXPECT_TRUE(contains(logLine(), " replayed=yes")) << logLine();
  // A code of a step before the one taken is as used as that one ...
  EXPECT_EQ(runAt(kStepStart + 10, codeOf(kStep - 1) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(logLine(), " replayed=yes")) << logLine();
  // ... and the next step's code is new.
  EXPECT_EQ(runAt(kStepStart + 31, codeOf(kStep + 1) + "\r"), RunOutcome::kLetThrough);
}

TEST_F(OneTimeCodeRunTest, ACodeTakenAtOneGateIsRefusedAtAnotherThatSharesTheKeysFile) {
  files_.config[4] = "1";
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep + 1) + "\r", "GATE.CFG"), RunOutcome::kLetThrough);
  EXPECT_EQ(runAt(kStepStart + 1, codeOf(kStep + 1) + "\r", "OTHER.CFG"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(logLine(), " replayed=yes")) << logLine();
  EXPECT_EQ(runAt(kStepStart + 2, codeOf(kStep) + "\r", "OTHER.CFG"), RunOutcome::kRefused)
      << "a code taken early closes the steps before it";
}

TEST_F(OneTimeCodeRunTest, UnderTheStateDirectoryOneRecordServesEveryKeysFile) {
  std::filesystem::create_directory("state");
  environment_ = {{"TOLVANE_STATE_DIR", dir_ + "/state"}};
  files_.config[4] = "1";
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kLetThrough);
  EXPECT_FALSE(std::filesystem::exists("tolvane.keys.used"));
  const std::string record = readWhole("state/one-time-codes.used");
  EXPECT_EQ(record.rfind("TOLVANE lockout 1\nCODE ", 0), 0u) << record;
  EXPECT_FALSE(contains(record, kSecret)) << "the record names the key by a hash only";
  // The same key in a copy of the keys file is the same key.
  std::filesystem::copy_file("tolvane.keys", "copy.keys");
  environment_.push_back({"TOLVANE_KEYS", dir_ + "/copy.keys"});
  EXPECT_EQ(runAt(kStepStart + 1, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(logLine(), " replayed=yes")) << logLine();
}

// Any doubt about the record refuses the code; the password is still no
// way in.
TEST_F(OneTimeCodeRunTest, ARecordThatCannotServeRefusesTheCode) {
  files_.config[4] = "1";
  // The record as the system names it, beside the keys file.
  const std::string record = fsFullPath(dir_ + "/tolvane.keys") + ".used";
  std::filesystem::create_directory("tolvane.keys.used");
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(
      contains(fakeRecord().messages, "One-time code refused: the state file " + record + " "))
      << fakeRecord().messages;
  EXPECT_FALSE(contains(logLine(), "replayed")) << logLine();
  std::filesystem::remove("tolvane.keys.used");

  writeFile("tolvane.keys.used", "garbage\n");
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(
      contains(fakeRecord().messages,
               "The state file " + record +
                   " of one-time codes was corrupt and is started afresh; codes shown before "
                   "now are refused\n"))
      << fakeRecord().messages;
  EXPECT_FALSE(contains(logLine(), "replayed")) << "no replay that anyone can tell";
  // Codes that could have been shown before the record was lost stay
  // refused; the first code of a step begun a period later is taken.
  EXPECT_EQ(runAt(kStepStart + 29, codeOf(kStep + 1) + "\r"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStepStart + 60, codeOf(kStep + 2) + "\r"), RunOutcome::kLetThrough);
}

TEST_F(OneTimeCodeRunTest, WithKeysAndNoLimitSetFiveRefusalsInFifteenMinutesLockTheUserOut) {
  files_.config[4] = "1";
  for (int run = 0; run < 5; ++run)
    EXPECT_EQ(runAt(kStepStart + run * 60, "000000\r"), RunOutcome::kRefused) << "run " << run;
  EXPECT_EQ(runAt(kStepStart + 300, codeOf(kStep + 10) + "\r"), RunOutcome::kRefused);
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "JOHN CALLER is locked out until 2023-11-14 22:32\n" + kRemoteFailure);
  EXPECT_TRUE(contains(logLine(), "lockout=yes")) << logLine();

  // A limit that is set stands as given.
  std::filesystem::remove("GATE.CFG.lockout");
  environment_ = {{"TOLVANE_LOCKOUT", "1/1"}};
  EXPECT_EQ(runAt(kStepStart + 400, "000000\r"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStepStart + 401, "000000\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "is locked out until 2023-11-14 22:21"))
      << fakeRecord().messages;
  // One that is no limit leaves the codes' own.
  std::filesystem::remove("GATE.CFG.lockout");
  environment_ = {{"TOLVANE_LOCKOUT", "often"}};
  EXPECT_EQ(runAt(kStepStart + 500, "000000\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages,
                       "TOLVANE_LOCKOUT is not N/M (refusals/minutes, for example 3/10); with "
                       "one-time codes the limit is 5/15\n"))
      << fakeRecord().messages;
}

// Every fault of the keys file ends the start-up before the caller's line
// opens, naming the file and the line, never a key.
TEST_F(OneTimeCodeRunTest, AKeysFileThatCannotServeIsAStartUpErrorNamingFileAndLine) {
  struct Row {
    const char* sentence;
    std::string text;  // the keys file, or "-" for none
    std::string problem;
  };
  const std::string path = dir_ + "/tolvane.keys";
  const Row rows[] = {
      {"no keys file", "-", path + ": File not found"},
      {"a line without a TAB", "# keys\nJohn Caller otpauth://totp/x?secret=" + kSecret + "\n",
       path + " line 2: no TAB between the user's name and the key"},
      {"a short secret in another user's line",
       kJohnsLine + "Jane Doe\totpauth://totp/x?secret=GEZDGNBVGY3TQOJ\n",
       path + " line 2: the key's secret is shorter than 80 bits (16 base32 characters)"},
      {"digits out of range", "John Caller\totpauth://totp/x?secret=" + kSecret + "&digits=10\n",
       path + " line 1: the key's digits= is not 6, 7 or 8"},
  };
  for (const Row& row : rows) {
    std::filesystem::remove("tolvane.keys");
    if (row.text != "-") writeKeys(row.text);
    EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kStartupError) << row.sentence;
    EXPECT_EQ(fakeRecord().messages, kBanner + "\n" + row.problem + "\n\nExiting on error 3 \n")
        << row.sentence;
    EXPECT_TRUE(logOf("open").empty()) << row.sentence << ": the line was never opened";
    EXPECT_TRUE(contains(
        logLine(),
        "outcome=startup-error status=4 node=0 tries=0 error=3 user=\"JOHN CALLER\" cause="))
        << logLine();
    EXPECT_FALSE(contains(fakeRecord().messages + logLine(), "GEZDGNBV")) << row.sentence;
  }
}

}  // namespace
