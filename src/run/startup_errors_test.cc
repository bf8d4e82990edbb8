// Start-up failures: the exact report on the local console for each, and
// short or broken input files reaching them through the error flag, with the
// line that says what went wrong.
#include "run/startup_errors.h"

#include <filesystem>
#include <functional>

#include "platform/fake/fake.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";
const std::string kUsage =
    "Usage:\n\nTOLVANE <Configuration File>\n\n"
    "Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG\n";

// The reports, with `cause` (a line of its own, or nothing) before the last.
std::string infoMissing(const std::string& path, const std::string& cause = "") {
  return kBanner + "\nSFDOORS.DAT not found at " + path +
         "\n\nChange first line of GATE.CFG to complete path and name of SFDOORS.DAT\n\n"
         "Example:  C:\\SF\\SFDOORS.DAT\n\n" +
         cause + "Exiting on error 2 \n";
}

std::string displayMissing(const std::string& cause = "") {
  return kBanner +
         "\nOne or more display files not found.  Make sure configuration file\n"
         "GATE.CFG contains the complete path and names of these files.\n\n" +
         cause + "Exiting on error 3 \n";
}

// A report that names one line of the configuration: what it holds, and why
// that cannot be.
std::string lineReport(const std::string& problem) {
  return kBanner + "\n" + problem + "\n\nExiting on error 3 \n";
}

struct Failure {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::string tail;
  std::string messages;
};

const Failure kFailures[] = {
    {"a missing configuration file is reported with the usage text", [](DoorFiles&) {}, "x.cfg",
     kBanner + "\nConfiguration file:  X.CFG not found.\n\n" + kUsage + "\nExiting on error 1 \n"},
    {"a configuration naming a missing door information file",
     [](DoorFiles& f) { f.config[0] = "NODE7.DAT"; }, "GATE.CFG", infoMissing("NODE7.DAT")},
    {"an empty first configuration line is probed as an empty name",
     [](DoorFiles& f) { f.config[0] = ""; }, "GATE.CFG", infoMissing("")},
    {"a configuration that ends after line 1 fails the door information probe, and says why",
     [](DoorFiles& f) { f.config.resize(1); }, "GATE.CFG",
     infoMissing("SFDOORS.DAT", "GATE.CFG line 2: Input past end of file\n")},
    {"a missing display file is reported after the banner, named with its line",
     [](DoorFiles& f) { f.screens.erase(f.screens.begin() + 4); }, "GATE.CFG",
     displayMissing("GATE.CFG line 11: ACCESS2.ANS: File not found\n")},
    {"a word behind the tries moves the screens up, and the line a name came from is named",
     [](DoorFiles& f) { f.config[4] = "3 tries"; }, "GATE.CFG",
     displayMissing("GATE.CFG line 6: *: Bad file name\n")},
    {"an empty display file line is named as empty", [](DoorFiles& f) { f.config[8] = ""; },
     "GATE.CFG", displayMissing("GATE.CFG line 9: an empty line: Bad file name or number\n")},
    {"a door information file of 10 lines has no level: no level pass, and the probe says why",
     [](DoorFiles& f) { f.info.resize(10); }, "GATE.CFG",
     displayMissing("SFDOORS.DAT line 11: Input past end of file\n")},
    {"a level too large for 32 bits is no level", [](DoorFiles& f) { f.info[10] = "2147483648"; },
     "GATE.CFG", displayMissing("SFDOORS.DAT line 11: Overflow\n")},
    {"a level its type mark contradicts is no level", [](DoorFiles& f) { f.info[10] = "40000%"; },
     "GATE.CFG", displayMissing("SFDOORS.DAT line 11: Type mismatch\n")},
    {"an error before line 11 stops the level pass too, and the first error is named",
     [](DoorFiles& f) { f.info[5] = "99999", f.info[10] = "10"; }, "GATE.CFG",
     displayMissing("SFDOORS.DAT line 6: Overflow\n")},
    {"an error in the lines the local pass rests on stops it",
     [](DoorFiles& f) { f.info[4] = "0", f.info[5] = "99999", f.config[2] = "N"; }, "GATE.CFG",
     displayMissing("SFDOORS.DAT line 6: Overflow\n")},
    {"a configuration that ends after line 11 fails the first display probe",
     [](DoorFiles& f) { f.config.resize(11); }, "GATE.CFG",
     displayMissing("GATE.CFG line 12: Input past end of file\n")},
    {"a tries line too large for 16 bits is named by its line and what it holds, alone",
     [](DoorFiles& f) { f.config[4] = "40000"; }, "GATE.CFG",
     lineReport("GATE.CFG line 5: 40000 does not fit as the number of tries: write 0 to 32767")},
    {"so is one too far below 0, as written", [](DoorFiles& f) { f.config[4] = "  -40000"; },
     "GATE.CFG",
     lineReport("GATE.CFG line 5: -40000 does not fit as the number of tries: write 0 to 32767")},
    {"tries that fit behind a missing screen name the screen",
     [](DoorFiles& f) { f.config[4] = "32767", f.screens.erase(f.screens.begin()); }, "GATE.CFG",
     displayMissing("GATE.CFG line 7: PROMPT1.TXT: File not found\n")},
    {"the configuration is named as the command line gave it",
     [](DoorFiles& f) { f.config.resize(11); }, "gate.cfg",
     displayMissing("GATE.CFG line 12: Input past end of file\n")},
    {"a door information path is shown only up to its first control byte, and says it was cut",
     [](DoorFiles& f) { f.config[0] = "NODE7.DAT\x0bSECRET"; }, "GATE.CFG",
     infoMissing("NODE7.DAT...")},
    {"a door information path is shown up to 255 bytes",
     [](DoorFiles& f) { f.config[0] = std::string(300, 'p'); }, "GATE.CFG",
     infoMissing(std::string(255, 'p') + "...")},
};

class StartupFailureTest : public DoorTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(StartupFailureTest, ReportsAndExitsWithStatus4) {
  const Failure& row = GetParam();
  DoorFiles files;
  row.setUp(files);
  EXPECT_EQ(runDoor(files, row.tail), RunOutcome::kStartupError) << row.sentence;
  EXPECT_EQ(fakeRecord().messages, row.messages) << row.sentence;
  EXPECT_EQ(fakeRecord().remote, "") << row.sentence;
  EXPECT_EQ(logOf("open").size(), 0u) << row.sentence;
}

INSTANTIATE_TEST_SUITE_P(Reports, StartupFailureTest, ::testing::ValuesIn(kFailures));

// A gate started in the wrong directory cannot read a thing, yet its record
// names the node its script gave.
TEST_F(DoorTest, AStartUpErrorsRecordNamesTheScriptsNode) {
  fakeSetEnvironment("TOLVANE_NODE", "07");
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(runGate("NO-SUCH.CFG"), RunOutcome::kStartupError);
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(fakeRecord().runLog[0].second.find(" node=7 "), std::string::npos)
      << fakeRecord().runLog[0].second;
}

// Hosts write 32 lines (some 33 or 34): a file that ends anywhere behind
// line 11 is complete, and only line 34 can change the screen set.
TEST_F(DoorTest, DoorInformationFilesThatEndBehindLine11AreComplete) {
  struct Row {
    size_t lines;
    const char* remote;
  } rows[] = {{11, "p2******a2"},
              {12, "p2******a2"},
              {32, "p2******a2"},
              {33, "p2******a2"},
              {34, "p3******a3"}};
  for (const Row& row : rows) {
    fakeReset();
    DoorFiles files;
    files.info[33] = "TRUE";
    files.info.resize(row.lines);
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough) << row.lines << " lines";
    EXPECT_EQ(fakeRecord().messages, kBanner) << row.lines << " lines";
    EXPECT_EQ(fakeRecord().remote, row.remote) << row.lines << " lines";
  }
}

TEST_F(DoorTest, OnlyTheFirstMissingDisplayFileIsReported) {
  DoorFiles files;
  files.screens.erase(files.screens.begin() + 1, files.screens.end());
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(runDoor(files), RunOutcome::kStartupError);
  EXPECT_EQ(fakeRecord().messages,
            displayMissing("GATE.CFG line 8: PROMPT2.ANS: File not found\n"));
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(
      fakeRecord().runLog[0].second.find(
          "error=3 user=\"JOHN CALLER\" cause=\"GATE.CFG line 8: PROMPT2.ANS: File not found\""),
      std::string::npos)
      << fakeRecord().runLog[0].second;
}

// A configuration written with separators the reader takes for no line
// end is one long line 1, the password in it. However line 1 ran on, the
// report, its cause and the run's record show only the path as far as its
// first byte outside printable ASCII, where a NUL the read dropped stood
// too.
TEST_F(DoorTest, AConfigurationOfOneLongLineNeverShowsItsPassword) {
  const DoorFiles files;
  const std::string separators[] = {"\x85", "\xe2\x80\xa8", std::string(1, '\0'), "\x0b"};
  for (const std::string& separator : separators) {
    fakeReset();
    fakeSetEnvironment("TOLVANE_LOG", "syslog");
    std::string config;
    for (const std::string& line : files.config) config += line + separator;
    writeFile("GATE.CFG", config);
    EXPECT_EQ(runGate(), RunOutcome::kStartupError);
    const std::string& messages = fakeRecord().messages;
    EXPECT_NE(messages.find("SFDOORS.DAT not found at SFDOORS.DAT...\n"), std::string::npos)
        << messages;
    EXPECT_EQ(messages.find("SECRET"), std::string::npos) << messages;
    ASSERT_EQ(fakeRecord().runLog.size(), 1u);
    EXPECT_EQ(fakeRecord().runLog[0].second.find("SECRET"), std::string::npos)
        << fakeRecord().runLog[0].second;
  }
}

TEST_F(DoorTest, ReportReachesTheConsoleOnlyAsLines) {
  DoorFiles files;
  EXPECT_EQ(runDoor(files, "NONE.CFG"), RunOutcome::kStartupError);
  // "Exiting on error" and the number are two items on one line.
  auto messages = logOf("msg");
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2].second, "msg Exiting on error");
  EXPECT_EQ(messages.back().second, "msg  1 ");
}

}  // namespace
