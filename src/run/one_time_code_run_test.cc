// Whole runs with a keys file (TOLVANE_KEYS) on the scripted platform, the
// calendar clock where each test puts it: a caller with a key types the
// code of the moment, never line 4; the window of three steps; a code taken
// on one node or at one gate refused on every other that shares the keys
// file; the lockout that keys bring; every fault of the keys file a
// start-up error before the line opens.
#include <filesystem>
#include <functional>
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
    clearCodes();
  }
  // The machine's state directory, with no record of codes or refusals.
  void clearCodes() {
    std::filesystem::remove_all("codes");
    std::filesystem::create_directory("codes");
  }
  // The record of the codes of `secret` in the machine's state directory.
  std::string recordOf(const std::string& secret = kSecret) const {
    OneTimeKey key;
    decodeBase32(secret, &key.secret);
    std::string name;
    std::string failure;
    keyRecordName(key, &name, &failure);
    return dir_ + "/codes/code-" + name + ".used";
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
    fakeSetEnvironment("TOLVANE_CODES_DIR", dir_ + "/codes");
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

// The drop file's name is matched whole and in any of its forms: a name
// the keys file holds in another form, or that differs from another only
// past its 64th byte, still has its own key and never passes on line 4.
TEST_F(OneTimeCodeRunTest, ADropFileNameInAnyFormOfAKeyedNameMustTypeTheCode) {
  const std::string longName = std::string(64, 'N') + " CALLER";
  const std::string key = "\totpauth://totp/BBS:John?secret=" + kSecret + "\n";
  struct Row {
    const char* sentence;
    std::string keysName;
    std::string dropName;
  };
  const Row rows[] = {
      {"a name of 72 bytes", longName, longName},
      {"two spaces inside", "John  Caller", "JOHN CALLER"},
      {"UTF-8 in the other case", "J\xc3\xb6rg Caller", "J\xc3\x96RG CALLER"},
      {"CP437 in the other case", "J\x94rg Caller", "J\x99RG CALLER"},
  };
  files_.config[4] = "1";
  for (const Row& row : rows) {
    clearCodes();
    writeKeys(std::string(70, 'N') + "\totpauth://totp/x?secret=GEZDGNBVGY3TQOJQ\n" + row.keysName +
              key);
    files_.info[1] = row.dropName;
    EXPECT_EQ(runAt(kStepStart, "secret\r"), RunOutcome::kRefused) << row.sentence;
    EXPECT_EQ(runAt(kStepStart + 1, codeOf(kStep) + "\r"), RunOutcome::kLetThrough) << row.sentence;
  }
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
    clearCodes();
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

// Every gate on the machine that holds the secret keeps one record, found
// by the secret alone: a replay is refused through another name for the
// keys file, under another state directory, or with the code read as a
// shorter one.
TEST_F(OneTimeCodeRunTest, EveryGateThatHoldsTheSecretSharesOneRecordOfCodesTaken) {
  struct Row {
    const char* sentence;
    std::function<void()> otherGate;  // sets the second gate up
    std::string replay;               // the first code as that gate takes it
  };
  std::filesystem::create_directories("elsewhere");
  const std::string code = codeOf(kStep);
  const Row rows[] = {
      {"a hard link to the keys file",
       [&] {
         std::filesystem::create_hard_link("tolvane.keys", "elsewhere/linked.keys");
         environment_ = {{"TOLVANE_KEYS", dir_ + "/elsewhere/linked.keys"}};
       },
       code},
      {"a copy of the keys file",
       [&] {
         std::filesystem::copy_file("tolvane.keys", "elsewhere/copy.keys");
         environment_ = {{"TOLVANE_KEYS", dir_ + "/elsewhere/copy.keys"}};
       },
       code},
      {"another state directory",
       [&] {
         environment_ = {{"TOLVANE_STATE_DIR", dir_ + "/elsewhere"}};
       },
       code},
      {"the same secret with 6 digits where the first gate had 8", [&] { writeKeys(kJohnsLine); },
       ""},
  };
  files_.config[4] = "1";
  for (const Row& row : rows) {
    clearCodes();
    std::filesystem::remove_all("elsewhere");
    std::filesystem::create_directory("elsewhere");
    environment_.clear();
    std::string typed = code;
    if (row.replay.empty()) {
      writeKeys("John Caller\totpauth://totp/BBS:John?digits=8&secret=" + kSecret + "\n");
      OneTimeKey key;
      decodeBase32(kSecret, &key.secret);
      key.digits = 8;
      std::string failure;
      oneTimeCode(key, kStep, &typed, &failure);
    }
    EXPECT_EQ(runAt(kStepStart, typed + "\r"), RunOutcome::kLetThrough) << row.sentence;
    row.otherGate();
    const std::string replay = row.replay.empty() ? typed.substr(2) : row.replay;
    EXPECT_EQ(runAt(kStepStart + 1, replay + "\r", "OTHER.CFG"), RunOutcome::kRefused)
        << row.sentence;
    EXPECT_TRUE(contains(logLine(), " replayed=yes")) << row.sentence << ": " << logLine();
    writeKeys(kJohnsLine);
  }
  const std::string record = readWhole(recordOf());
  EXPECT_EQ(record.rfind("TOLVANE lockout 1\n", 0), 0u) << record;
  EXPECT_FALSE(contains(record, kSecret)) << "the record names the key by a hash only";
  EXPECT_FALSE(std::filesystem::exists("tolvane.keys.used"));
}

// Without the machine's directory the record lies beside the keys file,
// and the console and the run's record say that it is shared no further.
TEST_F(OneTimeCodeRunTest, WithoutTheMachinesDirectoryTheRecordIsKeptBesideTheKeysFileAndSaidSo) {
  std::filesystem::remove_all("codes");
  files_.config[4] = "1";
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kLetThrough);
  // The directory as shown, then the system's reason in its own words.
  const std::string said =
      "he record of one-time codes is kept beside the keys file, not shared "
      "with gates elsewhere: ";
  EXPECT_TRUE(contains(fakeRecord().messages, "T" + said)) << fakeRecord().messages;
  EXPECT_TRUE(contains(fakeRecord().messages, "codes: ")) << fakeRecord().messages;
  EXPECT_TRUE(contains(logLine(), "cause=\"t" + said)) << logLine();
  const std::string beside = recordOf();
  EXPECT_TRUE(
      std::filesystem::exists(fsFullPath(dir_) + "/" + beside.substr(beside.find("code-"))));
  EXPECT_EQ(runAt(kStepStart + 1, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(logLine(), " replayed=yes")) << logLine();
}

// Any doubt about the record refuses the code; the password is still no
// way in.
TEST_F(OneTimeCodeRunTest, ARecordThatCannotServeRefusesTheCode) {
  files_.config[4] = "1";
  const std::string record = recordOf();
  std::filesystem::create_directory(record);
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages,
                       "Refused at once: the record of one-time codes " + record + " cannot be"))
      << fakeRecord().messages;
  EXPECT_FALSE(contains(logLine(), "replayed")) << logLine();
  std::filesystem::remove(record);

  writeFile(record, "garbage\n");
  EXPECT_EQ(runAt(kStepStart, codeOf(kStep) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "The record of one-time codes " + record +
                                                  " was corrupt: set aside as " + record +
                                                  ".corrupt-"))
      << fakeRecord().messages;
  EXPECT_TRUE(
      contains(fakeRecord().messages, ", and started afresh; codes shown before now are refused\n"))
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
  clearCodes();
  environment_ = {{"TOLVANE_LOCKOUT", "1/1"}};
  EXPECT_EQ(runAt(kStepStart + 400, "000000\r"), RunOutcome::kRefused);
  EXPECT_EQ(runAt(kStepStart + 401, "000000\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "is locked out until 2023-11-14 22:21"))
      << fakeRecord().messages;
  // One that is no limit leaves the codes' own.
  clearCodes();
  environment_ = {{"TOLVANE_LOCKOUT", "often"}};
  EXPECT_EQ(runAt(kStepStart + 500, "000000\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages,
                       "TOLVANE_LOCKOUT is not N/M (refusals/minutes, for example 3/10); with "
                       "one-time codes the limit is 5/15\n"))
      << fakeRecord().messages;
  // Nor does turning the lockout off.
  clearCodes();
  environment_ = {{"TOLVANE_LOCKOUT", "off"}};
  for (int run = 0; run < 5; ++run)
    EXPECT_EQ(runAt(kStepStart + 600 + run, "000000\r"), RunOutcome::kRefused) << "run " << run;
  EXPECT_TRUE(contains(fakeRecord().messages,
                       "TOLVANE_LOCKOUT is off; with one-time codes the limit is 5/15\n"))
      << fakeRecord().messages;
  EXPECT_EQ(runAt(kStepStart + 610, codeOf(kStep + 20) + "\r"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(logLine(), "lockout=yes")) << logLine();
}

// The caller's count is kept with the codes, so gates with configurations
// and state directories of their own that hold the secret count together.
TEST_F(OneTimeCodeRunTest, TheCodesLockoutCountsTheCallerAcrossEveryGateThatHoldsTheSecret) {
  files_.config[4] = "1";
  std::filesystem::create_directory("a");
  std::filesystem::create_directory("b");
  for (int run = 0; run < 5; ++run) {
    const bool other = run % 2 == 1;
    environment_ = {{"TOLVANE_STATE_DIR", dir_ + (other ? "/b" : "/a")}};
    EXPECT_EQ(runAt(kStepStart + run * 60, "000000\r", other ? "OTHER.CFG" : "GATE.CFG"),
              RunOutcome::kRefused)
        << "run " << run;
  }
  EXPECT_EQ(runAt(kStepStart + 300, codeOf(kStep + 10) + "\r", "GATE.CFG"), RunOutcome::kRefused);
  EXPECT_TRUE(contains(fakeRecord().messages, "JOHN CALLER is locked out until "))
      << fakeRecord().messages;
  EXPECT_TRUE(std::filesystem::is_empty("a") && std::filesystem::is_empty("b"))
      << "no state file of the gates' own";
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
