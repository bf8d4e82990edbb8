// Whole runs of the door on the scripted platform: what each side receives
// and how each run ends.
#include "run/door_run.h"

#include <functional>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kRemoteFailure = "\n\nPassword Incorrect, Dropping Carrier\n\n";
const std::string kLocalFailure = "\n\nLocal Password Incorrect, Exiting\n\n";
const std::vector<std::string> kHangUp = {"dtr 0", "dtr 1", "dtr 0", "dtr 1"};

// The echo and erase of one rejected attempt of `n` characters, mask "*".
std::string rejected(size_t n) {
  return std::string(n, '*') + std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b');
}

struct Outcome {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::function<void()> script;
  std::string messages;
  std::string remote;
  std::string localScreen;
  std::vector<std::string> dtr;
  bool portUsed;
  RunOutcome outcome;
};

const Outcome kOutcomes[] = {
    {.sentence = "a remote caller typing the capital password in lower case gets the access screen",
     .setUp = [](DoorFiles&) {},
     .script = [] { callerTypes(1, "secret\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a local run with line 3 'no' passes at once, with no output at all",
     .setUp = [](DoorFiles& f) { f.info[4] = "0", f.config[2] = "no"; },
     .script = [] {},
     .messages = "",
     .remote = "",
     .localScreen = "",
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a local run with line 3 'Y' is asked on the console and the line stays closed",
     .setUp = [](DoorFiles& f) { f.info[4] = "0"; },
     .script = [] { operatorTypes(1, "Secret\r"); },
     .messages = kBanner,
     .remote = "",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a security level below the threshold passes without a banner",
     .setUp = [](DoorFiles& f) { f.info[10] = "10"; },
     .script = [] {},
     .messages = "",
     .remote = "",
     .localScreen = "",
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a security level equal to the threshold is asked",
     .setUp = [](DoorFiles& f) { f.info[10] = "20"; },
     .script = [] { callerTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "no tries at all fail right after the prompt screen",
     .setUp = [](DoorFiles& f) { f.config[4] = "0"; },
     .script = [] {},
     .messages = kBanner + kRemoteFailure,
     .remote = "p2",
     .localScreen = "p2",
     .dtr = kHangUp,
     .portUsed = true,
     .outcome = RunOutcome::kRefused},
    {.sentence = "a configured password with a lower-case letter never matches",
     .setUp = [](DoorFiles& f) { f.config[3] = "Secret"; },
     .script = [] { callerTypes(1, "secret\rsecret\rsecret\r"); },
     .messages = kBanner + kRemoteFailure,
     .remote = "p2" + rejected(6) + rejected(6) + rejected(6),
     .localScreen = "p2" + rejected(6) + rejected(6) + rejected(6),
     .dtr = kHangUp,
     .portUsed = true,
     .outcome = RunOutcome::kRefused},
    {.sentence = "a local run typing wrong on every try exits without touching DTR",
     .setUp = [](DoorFiles& f) { f.info[4] = "0", f.config[4] = "2"; },
     .script = [] { operatorTypes(1, "ab\rcd\r"); },
     .messages = kBanner + kLocalFailure,
     .remote = "",
     .localScreen = "p2" + rejected(2) + rejected(2),
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kRefused},
    {.sentence = "the caller hanging up at the prompt ends with Carrier Dropped and no hang-up",
     .setUp = [](DoorFiles&) {},
     .script = [] { fakeCarrierLossAt(5); },
     .messages = kBanner + "\n\nCarrier Dropped\n",
     .remote = "p2",
     .localScreen = "p2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kHungUp},
    {.sentence = "a caller who types nothing for 120 seconds loses the line",
     .setUp = [](DoorFiles&) {},
     .script = [] {},
     .messages = kBanner + kRemoteFailure,
     .remote = "p2",
     .localScreen = "p2",
     .dtr = kHangUp,
     .portUsed = true,
     .outcome = RunOutcome::kRefused},
    {.sentence = "a speed of 38400 on line 5 is a remote caller, never a local pass",
     .setUp = [](DoorFiles& f) { f.info[4] = "38400", f.config[2] = "N"; },
     .script = [] { callerTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a speed too large even for 32 bits is still a remote caller",
     .setUp = [](DoorFiles& f) { f.info[4] = "99999999999", f.config[2] = "N"; },
     .script = [] {},
     .messages = kBanner + kRemoteFailure,
     .remote = "p2",
     .localScreen = "p2",
     .dtr = kHangUp,
     .portUsed = true,
     .outcome = RunOutcome::kRefused},
    {.sentence =
         "speed 2400 with port 0 runs on the local keyboard, which is asked for the password",
     .setUp = [](DoorFiles& f) { f.info[4] = "2400", f.info[5] = "0", f.config[2] = "N"; },
     .script = [] { operatorTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "speed 2400 with port 0 is never let through by the local pass",
     .setUp = [](DoorFiles& f) { f.info[4] = "2400", f.info[5] = "0", f.config[2] = "N"; },
     .script = [] {},
     .messages = kBanner + kLocalFailure,
     .remote = "",
     .localScreen = "p2",
     .dtr = {},
     .portUsed = false,
     .outcome = RunOutcome::kRefused},
    {.sentence = "a speed written as text on line 5 is a remote caller, never a local pass",
     .setUp = [](DoorFiles& f) { f.info[4] = "TELNET", f.config[2] = "N"; },
     .script = [] { callerTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "an empty line 11 is no level: the caller is asked",
     .setUp = [](DoorFiles& f) { f.info[10] = ""; },
     .script = [] { callerTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a line 11 of text is no level: the caller is asked",
     .setUp = [](DoorFiles& f) { f.info[10] = "SYSOP"; },
     .script = [] { callerTypes(1, "SECRET\r"); },
     .messages = kBanner,
     .remote = "p2******a2",
     .localScreen = "p2******a2",
     .dtr = {},
     .portUsed = true,
     .outcome = RunOutcome::kLetThrough},
    {.sentence = "a line 11 of NUL bytes is no level: the caller is asked",
     .setUp = [](DoorFiles& f) { f.info[10] = std::string(3, '\0'); },
     .script = [] {},
     .messages = kBanner + kRemoteFailure,
     .remote = "p2",
     .localScreen = "p2",
     .dtr = kHangUp,
     .portUsed = true,
     .outcome = RunOutcome::kRefused},
};

class DoorOutcomeTest : public DoorTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(DoorOutcomeTest, EndsAsExpected) {
  const Outcome& row = GetParam();
  DoorFiles files;
  row.setUp(files);
  row.script();
  EXPECT_EQ(runDoor(files), row.outcome) << row.sentence;
  const FakeRecord& record = fakeRecord();
  EXPECT_EQ(record.messages, row.messages) << row.sentence;
  EXPECT_EQ(record.remote, row.remote) << row.sentence;
  EXPECT_EQ(record.localScreen, row.localScreen) << row.sentence;
  std::vector<std::string> dtr;
  for (const auto& entry : logOf("dtr")) dtr.push_back(entry.second);
  EXPECT_EQ(dtr, row.dtr) << row.sentence;
  EXPECT_EQ(logOf("open").size(), row.portUsed ? 1u : 0u) << row.sentence;
  EXPECT_EQ(logOf("close").size(), row.portUsed ? 1u : 0u) << row.sentence;
  EXPECT_FALSE(record.portOpen) << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Runs, DoorOutcomeTest, ::testing::ValuesIn(kOutcomes));

// However the run is decided, the password read from the configuration is
// overwritten by the time the door exits.
TEST_F(DoorTest, ThePasswordIsWipedOnceTheRunIsDecided) {
  struct Row {
    const char* says;
    std::function<void()> script;
    RunOutcome outcome;
  } rows[] = {
      {"the right password", [] { callerTypes(1, "SECRET\r"); }, RunOutcome::kLetThrough},
      {"three wrong tries", [] { callerTypes(1, "A\rB\rC\r"); }, RunOutcome::kRefused},
      {"the timer in the middle of an attempt", [] { callerTypes(1, "SEC"); },
       RunOutcome::kRefused},
      {"carrier loss in the middle of an attempt",
       [] {
         callerTypes(1, "SEC");
         fakeCarrierLossAt(10);
       },
       RunOutcome::kHungUp},
  };
  for (const Row& row : rows) {
    fakeReset();
    row.script();
    DoorFiles files;
    EXPECT_EQ(runDoor(files), row.outcome) << row.says;
    EXPECT_EQ(doorRun().config.password, "") << row.says;
  }
}

TEST_F(DoorTest, HangUpDropsDtrTwiceForEighteenTicksEach) {
  DoorFiles files;
  files.config[4] = "0";
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  auto dtr = logOf("dtr");
  ASSERT_EQ(dtr.size(), 4u);
  for (size_t i = 1; i < dtr.size(); ++i) EXPECT_EQ(dtr[i].first - dtr[i - 1].first, 18);
  EXPECT_EQ(logOf("close").back().first, dtr.back().first);
}

TEST_F(DoorTest, TimerEndsTheRunAfter2184Ticks) {
  DoorFiles files;
  ASSERT_EQ(runDoor(files), RunOutcome::kRefused);
  EXPECT_EQ(logOf("dtr").front().first, 2184);
}

TEST_F(DoorTest, ChimeSoundsThreeTonesBeforeTheBanner) {
  DoorFiles files;
  callerTypes(1, "SECRET\r");
  ASSERT_EQ(runDoor(files), RunOutcome::kLetThrough);
  std::vector<std::string> sequence;
  for (const auto& entry : fakeRecord().log)
    if (entry.second.rfind("tone", 0) == 0 || entry.second.rfind("msg", 0) == 0)
      sequence.push_back(entry.second);
  ASSERT_GE(sequence.size(), 4u);
  EXPECT_EQ(sequence[0], "tone 2000 1");
  EXPECT_EQ(sequence[1], "tone 1000 1");
  EXPECT_EQ(sequence[2], "tone 2000 1");
  EXPECT_EQ(sequence[3], "msg " + std::string(kBannerLine));
}

TEST_F(DoorTest, LineThatCannotBeOpenedExitsWithFailureStatus) {
  DoorFiles files;
  fakeFailOpen("COM1 (/dev/ttyS0): Permission denied");
  EXPECT_EQ(runDoor(files), RunOutcome::kCouldNotRun);
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "Cannot open the caller's line: COM1 (/dev/ttyS0): Permission denied\n");
  EXPECT_EQ(fakeRecord().remote, "");
}

struct PortCase {
  const char* sentence;
  const char* port;  // SFDOORS.DAT line 6
  const char* com7;  // TOLVANE_COM7, nullptr for none
  RunOutcome outcome;
  std::string opened;   // the log's open entry, empty for none
  std::string refusal;  // why the line could not be opened, empty when it was
};

// Each row: with this port, and this TOLVANE_COM7, the door does that.
const PortCase kPorts[] = {
    {"a port above 4 that its variable names is the caller's line", "7", "/dev/ttyUSB3",
     RunOutcome::kLetThrough, "open 7", ""},
    {"a port above 4 that no variable names cannot be opened", "7", nullptr,
     RunOutcome::kCouldNotRun, "", "COM7: no device for this port (set TOLVANE_COM7)"},
    {"a variable that names no line is refused as on the real line", "7", "fd:seven",
     RunOutcome::kCouldNotRun, "", "COM7 (fd:seven): not a descriptor number"},
    {"a port below 0 is no port", "-3", nullptr, RunOutcome::kCouldNotRun, "",
     "COM-3: no such port"},
};

TEST_F(DoorTest, PortsAreOpenedAsTheRealLineOpensThem) {
  for (const PortCase& c : kPorts) {
    fakeReset();
    if (c.com7 != nullptr) fakeSetEnvironment("TOLVANE_COM7", c.com7);
    DoorFiles files;
    files.info[5] = c.port;
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(files), c.outcome) << c.sentence;
    EXPECT_EQ(logOf("open").empty() ? "" : logOf("open")[0].second, c.opened) << c.sentence;
    if (c.refusal.empty()) {
      EXPECT_EQ(fakeRecord().remote, "p2******a2") << c.sentence;
    } else {
      EXPECT_EQ(fakeRecord().messages,
                kBanner + "Cannot open the caller's line: " + c.refusal + "\n")
          << c.sentence;
      EXPECT_EQ(fakeRecord().remote, "") << c.sentence;
    }
  }
}

// The two input files as hosts and editors write them: every kind of line
// end reads as the same lines, while a display file keeps its line feeds.
TEST_F(DoorTest, InputFilesWithAnyLineEndsReadAsTheirLines) {
  for (const std::string end : {"\n", "\r\n", "\n\r", "\r"}) {
    fakeReset();
    DoorFiles files;
    files.screens[1].second = "p\n2\r\n";
    std::string config, info;
    for (const std::string& line : files.config) config += line + end;
    for (const std::string& line : files.info) info += line + end;
    writeFile("GATE.CFG", config);
    writeFile("SFDOORS.DAT", info);
    for (const auto& [name, bytes] : files.screens) writeFile(name, bytes);
    callerTypes(1, "SECRET\r");
    const std::string where = "line ends of " + std::to_string(end.size()) + " bytes, " +
                              (end[0] == '\n' ? "LF first" : "CR first");
    EXPECT_EQ(runGate(), RunOutcome::kLetThrough) << where;
    EXPECT_EQ(fakeRecord().messages, kBanner) << where;
    EXPECT_EQ(fakeRecord().remote, "p\n2******a2") << where;
  }
}

TEST_F(DoorTest, ConfigurationNameComesFromTheCommandLineOrTheDefault) {
  DoorFiles files;
  writeFile("TOLVANE.CFG", crlfLines(files.config));
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files, ""), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().remote, "p2******a2");

  fakeReset();
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files, "-gate.cfg extra words"), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().remote, "p2******a2");
}

TEST_F(DoorTest, AbsoluteConfigurationPathWorksDespiteTheSwitchMark) {
  DoorFiles files;
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files, dir_ + "/GATE.CFG"), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().remote, "p2******a2");
}

}  // namespace
