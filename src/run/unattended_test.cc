// A local logon at a console without a keyboard is refused at once and says
// why; every other run goes on as it would, the passes and remote callers
// among them. A caller's line that nothing names is the machine's own port,
// and the run says so and goes on.
#include "run/unattended.h"

#include <functional>

#include "platform/fake/fake.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
// Spelled out again because the sentence in unattended.cc is local to that file; a change of
// wording there has to be made here too.
const std::string kNoKeyboard =
    "No keyboard for this local logon: the console's input is no terminal the gate may read, "
    "so nobody can type the password";

// One run without a keyboard: setUp alters the input files, script queues the typing, and messages
// is the console's whole text, compared exactly.
struct Unattended {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::function<void()> script;
  RunOutcome outcome;
  std::string messages;
};

// A "0" as info[4], the speed, or as info[5], the COM port, makes the logon local. The first row
// queues the right password, so its refusal comes from the missing keyboard and not from a wrong
// answer.
const Unattended kRuns[] = {
    {"a local logon is refused at once, before any screen", [](DoorFiles& f) { f.info[4] = "0"; },
     [] { operatorTypes(1, "SECRET\r"); }, RunOutcome::kRefused,
     kBanner + kNoKeyboard + "\n\n\nLocal Password Incorrect, Exiting\n\n"},
    {"a caller with a speed but COM port 0 is a local logon too",
     [](DoorFiles& f) { f.info[4] = "2400", f.info[5] = "0"; }, [] {}, RunOutcome::kRefused,
     kBanner + kNoKeyboard + "\n\n\nLocal Password Incorrect, Exiting\n\n"},
    {"the local pass needs no keyboard", [](DoorFiles& f) { f.info[4] = "0", f.config[2] = "N"; },
     [] {}, RunOutcome::kLetThrough, ""},
    {"a remote caller is served as usual", [](DoorFiles&) {}, [] { callerTypes(1, "SECRET\r"); },
     RunOutcome::kLetThrough, kBanner},
};

TEST_F(DoorTest, ALocalLogonWithoutAKeyboardIsRefusedAtOnceAndSaysWhy) {
  for (const Unattended& row : kRuns) {
    // The reset comes before the row's own settings, so nothing recorded or typed in an earlier
    // row counts in this one.
    fakeReset();
    fakeSetKeyboard(false);
    fakeSetEnvironment("TOLVANE_LOG", "syslog");
    DoorFiles files;
    row.setUp(files);
    row.script();
    EXPECT_EQ(runDoor(files), row.outcome) << row.sentence;
    EXPECT_EQ(fakeRecord().messages, row.messages) << row.sentence;
    // Asserted rather than expected, since the next line reads the first entry.
    ASSERT_EQ(fakeRecord().runLog.size(), 1u) << row.sentence;
    const std::string& record = fakeRecord().runLog[0].second;
    const bool refused = row.outcome == RunOutcome::kRefused;
    // Checks both directions: a refused run must give the sentence as its cause, and a run let
    // through must not.
    EXPECT_EQ(record.find("cause=\"" + kNoKeyboard + "\"") != std::string::npos, refused)
        << row.sentence << ": " << record;
    if (refused) {
      EXPECT_EQ(fakeRecord().localScreen, "") << row.sentence << ": no prompt was shown";
      const auto exits = logOf("exit");
      ASSERT_EQ(exits.size(), 1u) << row.sentence;
      // The time logged with the exit stays below 18, about a second by the message, so a run that
      // waited for keys first would fail here.
      EXPECT_LT(exits[0].first, 18) << row.sentence << ": the refusal came within a second";
    }
  }
}

const std::string kDefaultLine =
    "No TOLVANE_COM1 names the caller's line, so it is this machine's own serial port: "
    "a BBS that hands its caller over otherwise must set TOLVANE_COM1";

TEST_F(DoorTest, ALineNothingNamesIsSaidToBeTheMachinesOwnPortAndServedAsEver) {
  fakeSetLineIsDefault(true);
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough);
  // The console names the chosen line first and the note follows it, both after the banner.
  EXPECT_EQ(fakeRecord().messages,
            kBanner + "COM1 = scripted line (default)\n" + kDefaultLine + "\n");
  // The note reaches the record as a cause even though the caller was let through.
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(fakeRecord().runLog[0].second.find("cause=\"" + kDefaultLine + "\""), std::string::npos)
      << fakeRecord().runLog[0].second;
}

TEST_F(DoorTest, ALineAVariableNamesIsNotTheDefault) {
  // The fake's default setting stays on, so it is the variable alone that must keep the note away;
  // the exact comparison below fails if the note is printed.
  fakeSetLineIsDefault(true);
  fakeSetEnvironment("TOLVANE_COM1", "/dev/ttyUSB0");
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(DoorFiles{}), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().messages, kBanner + "COM1 = /dev/ttyUSB0 (TOLVANE_COM1)\n");
}

}  // namespace
