// Whole runs on every host's door information file, on the scripted
// platform: the line the run chooses from the file, the passes each format
// allows, the screen set, the missing-file report naming the file's kind,
// and the run's record for every outcome.
#include <string>
#include <vector>

#include "line/serial.h"
#include "platform/fake/fake.h"
#include "run/door_run.h"
#include "run/startup_errors.h"
#include "tests/support/door_test_support.h"

namespace {

const std::string kBanner = std::string(kBannerLine) + "\n";

std::string lf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string door32(const std::string& commType, const std::string& handle, const std::string& rate,
                   const std::string& level = "50", const std::string& emulation = "1",
                   const std::string& node = "4") {
  return lf({commType, handle, rate, "Test BBS", "1", "Test User", "Tester", level, "60", emulation,
             node});
}

std::string doorSys(const std::string& port, const std::string& rate,
                    const std::string& graphics = "GR", const std::string& node = "2") {
  std::vector<std::string> lines = {
      port,        rate, "8", node,      "38400", "Y", "N",        "N",    "N",  "Test User",
      "Testville", "0",  "0", "BBSPASS", "50",    "1", "01/02/24", "3600", "60", graphics};
  lines.resize(52, "0");
  return lf(lines);
}

std::string dorinfo(const std::string& port, const std::string& rate, const std::string& graphics) {
  return lf({"Test BBS", "Sys", "Op", port, rate + " BAUD,N,8,1", "0", "Test", "User", "Testville",
             graphics, "50", "60", "-1"});
}

std::string chain(const std::string& ansi, const std::string& remote, const std::string& rate,
                  const std::string& port) {
  std::vector<std::string> lines = {"1",        "TESTER",  "Test User", "",    "30", "M",  "0.00",
                                    "01/02/24", "80",      "25",        "50",  "0",  "0",  ansi,
                                    remote,     "3600.00", "/g/",       "/d/", "/l", rate, port};
  lines.resize(32, "0");
  return lf(lines);
}

struct FormatRun {
  const char* sentence;
  const char* name;
  std::string bytes;
  const char* localAsk;
  std::string choice;  // the "choose" entry: the line the run names before it opens
  RunOutcome outcome;
  std::string remote;  // what the caller receives, typing SECRET on the line
  std::string localScreen;
};

const FormatRun kFormatRuns[] = {
    {.sentence = "a DOOR32.SYS socket is COM1 standing for the inherited descriptor",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .localAsk = "N",
     .choice = "choose 1 socket 7",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "a DOOR32.SYS serial handle may be any descriptor",
     .name = "DOOR32.SYS",
     .bytes = door32("1", "5", "19200"),
     .localAsk = "N",
     .choice = "choose 1 serial 5",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "comm type 0 with a rate is a remote caller on stdio, never a local pass",
     .name = "door32.sys",
     .bytes = door32("0", "-1", "38400"),
     .localAsk = "N",
     .choice = "choose 1 stdio",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "comm type 0 at rate 0 is a local logon that passes when local runs pass",
     .name = "DOOR32.SYS",
     .bytes = door32("0", "0", "0"),
     .localAsk = "N",
     .choice = "choose 0",
     .outcome = RunOutcome::kLetThrough,
     .remote = "",
     .localScreen = ""},
    {.sentence = "emulation 3 is RIP and gets set 3",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400", "50", "3"),
     .localAsk = "Y",
     .choice = "choose 1 socket 7",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p3******a3",
     .localScreen = "p2******a2"},
    {.sentence = "emulation 0 gets set 1",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400", "50", "0"),
     .localAsk = "Y",
     .choice = "choose 1 socket 7",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p1******a1",
     .localScreen = "p2******a2"},
    {.sentence = "a level below the threshold passes with nothing sent",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400", "10"),
     .localAsk = "Y",
     .choice = "choose 1 socket 7",
     .outcome = RunOutcome::kLetThrough,
     .remote = "",
     .localScreen = ""},
    {.sentence = "a level that is no number is no level",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400", "SYSOP"),
     .localAsk = "Y",
     .choice = "choose 1 socket 7",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "DOOR.SYS names COM2, which maps as SFDOORS.DAT's port does",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM2:", "38400"),
     .localAsk = "N",
     .choice = "choose 2",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "DOOR.SYS COM0:STDIO is the caller on stdio",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM0:STDIO", "38400"),
     .localAsk = "N",
     .choice = "choose 1 stdio",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "DOOR.SYS COM0:SOCKET9 is the inherited socket 9",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM0:SOCKET9", "38400", "RIP"),
     .localAsk = "N",
     .choice = "choose 1 socket 9",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p3******a3",
     .localScreen = "p2******a2"},
    {.sentence = "DOOR.SYS COM0: at rate 0 is a local logon",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM0:", "0"),
     .localAsk = "N",
     .choice = "choose 0",
     .outcome = RunOutcome::kLetThrough,
     .remote = "",
     .localScreen = ""},
    {.sentence = "DORINFO1.DEF graphics 0 gets set 1",
     .name = "DORINFO1.DEF",
     .bytes = dorinfo("COM1", "38400", "0"),
     .localAsk = "N",
     .choice = "choose 1",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p1******a1",
     .localScreen = "p2******a2"},
    {.sentence = "DORINFO1.DEF COM0 at 0 baud is a local logon",
     .name = "DORINFO1.DEF",
     .bytes = dorinfo("COM0", "0", "1"),
     .localAsk = "N",
     .choice = "choose 0",
     .outcome = RunOutcome::kLetThrough,
     .remote = "",
     .localScreen = ""},
    {.sentence = "CHAIN.TXT remote on COM1",
     .name = "CHAIN.TXT",
     .bytes = chain("1", "1", "38400", "1"),
     .localAsk = "N",
     .choice = "choose 1",
     .outcome = RunOutcome::kLetThrough,
     .remote = "p2******a2",
     .localScreen = "p2******a2"},
    {.sentence = "CHAIN.TXT remote 0, KB and port 0 is a local logon",
     .name = "CHAIN.TXT",
     .bytes = chain("0", "0", "KB", "0"),
     .localAsk = "N",
     .choice = "choose 0",
     .outcome = RunOutcome::kLetThrough,
     .remote = "",
     .localScreen = ""},
};

void PrintTo(const FormatRun& row, std::ostream* os) { *os << row.sentence; }

class FormatRunTest : public DoorTest, public ::testing::WithParamInterface<FormatRun> {};

TEST_P(FormatRunTest, ChoosesTheLineAndEndsAsTheFileSays) {
  const FormatRun& row = GetParam();
  DoorFiles files;
  files.config[0] = row.name;
  files.config[2] = row.localAsk;
  writeFile(row.name, row.bytes);
  callerTypes(1, "SECRET\r");
  EXPECT_EQ(runDoor(files), row.outcome);
  ASSERT_EQ(logOf("choose").size(), 1u);
  EXPECT_EQ(logOf("choose")[0].second, row.choice);
  EXPECT_EQ(fakeRecord().remote, row.remote);
  EXPECT_EQ(fakeRecord().localScreen, row.localScreen);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatRunTest, ::testing::ValuesIn(kFormatRuns));

struct HandOverRun {
  const char* sentence;
  const char* name;
  std::string bytes;
  const char* com1;  // TOLVANE_COM1, nullptr for none
  int port;
  LineMapping mapping;
  std::string line;  // the opened line as messages name it
  uint64_t number;
};

// Each row: the file hands the line over so, and the device opens that line.
const HandOverRun kHandOvers[] = {
    {.sentence = "a COM port is its port's own line",
     .name = "DORINFO1.DEF",
     .bytes = dorinfo("COM2", "38400", "1"),
     .com1 = nullptr,
     .port = 2,
     .mapping = LineMapping::kPath,
     .line = "scripted line",
     .number = 0},
    {.sentence = "standard input and output",
     .name = "DOOR32.SYS",
     .bytes = door32("0", "-1", "38400"),
     .com1 = nullptr,
     .port = 1,
     .mapping = LineMapping::kStdio,
     .line = "stdio",
     .number = 0},
    {.sentence = "an inherited socket, which must be one",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .com1 = nullptr,
     .port = 1,
     .mapping = LineMapping::kNumberedSocket,
     .line = "fd:7",
     .number = 7},
    {.sentence = "an inherited serial port, whatever its handle is",
     .name = "DOOR32.SYS",
     .bytes = door32("1", "5", "19200"),
     .com1 = nullptr,
     .port = 1,
     .mapping = LineMapping::kNumbered,
     .line = "fd:5",
     .number = 5},
    {.sentence = "DOOR.SYS's socket",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM0:SOCKET9", "38400"),
     .com1 = nullptr,
     .port = 1,
     .mapping = LineMapping::kNumberedSocket,
     .line = "fd:9",
     .number = 9},
    {.sentence = "TOLVANE_COM1 wins over what the file hands over",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .com1 = "telnet:3",
     .port = 1,
     .mapping = LineMapping::kTelnet,
     .line = "telnet:3",
     .number = 3},
};

TEST_F(DoorTest, EveryKindOfHandedOverLineReachesTheDevice) {
  for (const HandOverRun& row : kHandOvers) {
    fakeReset();
    if (row.com1 != nullptr) fakeSetEnvironment("TOLVANE_COM1", row.com1);
    DoorFiles files;
    files.config[0] = row.name;
    files.config[2] = "N";
    writeFile(row.name, row.bytes);
    callerTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough) << row.sentence;
    EXPECT_EQ(fakeRecord().openedPort, row.port) << row.sentence;
    const LineName& opened = fakeRecord().openedLine;
    EXPECT_EQ(opened.mapping, row.mapping) << row.sentence;
    EXPECT_EQ(opened.text, row.line) << row.sentence;
    EXPECT_EQ(opened.number, row.number) << row.sentence;
  }
}

// A file whose port and remote flag or rate disagree is a remote caller on
// no port: the local pass never lets it through, the local keyboard is asked.
TEST_F(DoorTest, AFormatWhoseFieldsDisagreeIsARemoteCallerOnNoLine) {
  const std::pair<const char*, std::string> files[] = {
      {"DOOR.SYS", doorSys("COM0:", "38400")},
      {"CHAIN.TXT", chain("1", "1", "KB", "0")},
      {"DORINFO1.DEF", dorinfo("COM0", "2400", "1")},
  };
  for (const auto& [name, bytes] : files) {
    fakeReset();
    DoorFiles door;
    door.config[0] = name;
    door.config[2] = "N";
    writeFile(name, bytes);
    operatorTypes(1, "SECRET\r");
    EXPECT_EQ(runDoor(door), RunOutcome::kLetThrough) << name;
    EXPECT_EQ(logOf("choose")[0].second, "choose 0") << name;
    EXPECT_EQ(fakeRecord().localScreen, "p2******a2") << name << ": the password was asked";
  }
}

// TOLVANE_NODE against the node the file names, on every format that names
// one: another node's file stops the run before anything is decided on it,
// a pass included.
struct NodeRun {
  const char* sentence;
  const char* name;
  std::string bytes;
  const char* node;       // TOLVANE_NODE
  const char* threshold;  // configuration line 2: 60 lets the level of 50 pass
  RunOutcome outcome;
  std::string logged;  // the node the record names, and what it says of a wrong one
};

const NodeRun kNodeRuns[] = {
    {.sentence = "DOOR32.SYS line 11 is this node",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "4",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "node=4 "},
    {.sentence = "DOOR32.SYS line 11 is another node",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "1",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "DOOR32.SYS is node 4's DOOR32.SYS, not node 1's (TOLVANE_NODE)"},
    {.sentence = "a level pass on another node's file is no pass",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "1",
     .threshold = "60",
     .outcome = RunOutcome::kStartupError,
     .logged = "is node 4's DOOR32.SYS, not node 1's"},
    {.sentence = "a level pass on this node's file names the node and the user",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "4",
     .threshold = "60",
     .outcome = RunOutcome::kLetThrough,
     .logged = "outcome=let-through status=0 node=4 tries=0 user=\"Tester\""},
    {.sentence = "a local pass on another node's file is no pass",
     .name = "DOOR32.SYS",
     .bytes = door32("0", "0", "0"),
     .node = "2",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "is node 4's DOOR32.SYS, not node 2's"},
    {.sentence = "node numbers compare as numbers",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "04",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "node=4 "},
    {.sentence = "an empty node line is no node of this gate's",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400", "50", "1", ""),
     .node = "4",
     .threshold = "60",
     .outcome = RunOutcome::kStartupError,
     .logged = "DOOR32.SYS is of no node (its node line is empty), not node 4's (TOLVANE_NODE)"},
    {.sentence = "a node line of blanks is none either",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM1:", "38400", "GR", "  \t "),
     .node = "2",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "DOOR.SYS is of no node (its node line is empty)"},
    {.sentence = "a DOOR32.SYS that ends before its node line names none",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400").substr(0, door32("2", "7", "38400").size() - 2),
     .node = "3",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "node=3 "},
    {.sentence = "DOOR.SYS line 4 is another node",
     .name = "DOOR.SYS",
     .bytes = doorSys("COM1:", "38400"),
     .node = "3",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "DOOR.SYS is node 2's DOOR.SYS, not node 3's"},
    {.sentence = "DORINFO2.DEF is node 2's file",
     .name = "DORINFO2.DEF",
     .bytes = dorinfo("COM1", "38400", "1"),
     .node = "3",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "DORINFO2.DEF is node 2's DORINFO2.DEF, not node 3's"},
    {.sentence = "DORINFO1.DEF is the name some hosts give every node's file",
     .name = "dorinfo1.def",
     .bytes = dorinfo("COM1", "38400", "1"),
     .node = "3",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "node=3 "},
    {.sentence = "a local pass names the user, whose lines come after the pass",
     .name = "DORINFO1.DEF",
     .bytes = dorinfo("COM0", "0", "1"),
     .node = "1",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "outcome=let-through status=0 node=1 tries=0 user=\"Test User\""},
    {.sentence = "CHAIN.TXT names no node: the record names this gate's",
     .name = "CHAIN.TXT",
     .bytes = chain("1", "1", "38400", "1"),
     .node = "5",
     .threshold = "0",
     .outcome = RunOutcome::kLetThrough,
     .logged = "node=5 "},
    {.sentence = "a TOLVANE_NODE that is no number stops the run",
     .name = "DOOR32.SYS",
     .bytes = door32("2", "7", "38400"),
     .node = "node4",
     .threshold = "0",
     .outcome = RunOutcome::kStartupError,
     .logged = "TOLVANE_NODE=node4 is not a node number"},
};

void PrintTo(const NodeRun& row, std::ostream* os) { *os << row.sentence; }

class NodeRunTest : public DoorTest, public ::testing::WithParamInterface<NodeRun> {};

TEST_P(NodeRunTest, AnotherNodesFileIsAStartUpError) {
  const NodeRun& row = GetParam();
  DoorFiles files;
  files.config[0] = row.name;
  files.config[1] = row.threshold;
  files.config[2] = "N";
  writeFile(row.name, row.bytes);
  callerTypes(1, "SECRET\r");
  fakeSetEnvironment("TOLVANE_NODE", row.node);
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(runDoor(files), row.outcome) << row.sentence;
  ASSERT_EQ(fakeRecord().runLog.size(), 1u) << row.sentence;
  EXPECT_NE(fakeRecord().runLog[0].second.find(row.logged), std::string::npos)
      << row.sentence << "\n"
      << fakeRecord().runLog[0].second;
  if (row.outcome == RunOutcome::kStartupError) {
    EXPECT_NE(fakeRecord().messages.find(row.logged), std::string::npos) << fakeRecord().messages;
    EXPECT_NE(fakeRecord().messages.find("Exiting on error 2 "), std::string::npos);
    EXPECT_EQ(fakeRecord().remote, "") << row.sentence << ": nothing reaches the caller";
    EXPECT_TRUE(logOf("open").empty()) << row.sentence << ": the line is never opened";
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodeRunTest, ::testing::ValuesIn(kNodeRuns));

TEST_F(DoorTest, AMissingFileIsReportedAsItsOwnKind) {
  DoorFiles files;
  files.config[0] = "/bbs/node1/door32.sys";
  EXPECT_EQ(runDoor(files), RunOutcome::kStartupError);
  EXPECT_EQ(fakeRecord().messages,
            kBanner +
                "\nDOOR32.SYS not found at /bbs/node1/door32.sys\n\n"
                "Change first line of GATE.CFG to complete path and name of DOOR32.SYS\n\n"
                "Example:  C:\\SF\\DOOR32.SYS\n\nExiting on error 2 \n");
}

// The run's record, one line for every outcome, with the user and node as
// the file gives them, the sandbox once the line is open, and nothing
// secret on it.
struct Logged {
  const char* sentence;
  std::function<void(DoorFiles&)> setUp;
  std::function<void()> script;
  std::string line;  // after the time stamp
};

const Logged kLogged[] = {
    {"the right password on the second try", [](DoorFiles&) {},
     [] { callerTypes(1, "HISPASS\rSECRET\r"); },
     "outcome=let-through status=0 node=3 tries=2 sandbox=full user=\"JOHN CALLER\""},
    {"a level pass, which comes before line 24", [](DoorFiles& f) { f.info[10] = "10"; }, [] {},
     "outcome=let-through status=0 node=3 tries=0 user=\"JOHN CALLER\""},
    {"a local pass before any try", [](DoorFiles& f) { f.info[4] = "0", f.config[2] = "N"; }, [] {},
     "outcome=let-through status=0 node=3 tries=0 user=\"JOHN CALLER\""},
    {"every try wrong", [](DoorFiles&) {}, [] { callerTypes(1, "HISPASS\rSECRE\rSECRETS\r"); },
     "outcome=refused status=2 node=3 tries=3 sandbox=full user=\"JOHN CALLER\""},
    {"the caller hanging up during the first try", [](DoorFiles&) {}, [] { fakeCarrierLossAt(40); },
     "outcome=hung-up status=3 node=3 tries=1 sandbox=full user=\"JOHN CALLER\""},
    {"a line that cannot be opened", [](DoorFiles&) { fakeFailOpen("COM1 (/dev/ttyS0): Busy"); },
     [] {},
     "outcome=could-not-run status=1 node=3 tries=0 user=\"JOHN CALLER\" "
     "cause=\"COM1 (/dev/ttyS0): Busy\""},
    {"a missing display file, named", [](DoorFiles& f) { f.config[8] = "GONE.RIP"; }, [] {},
     "outcome=startup-error status=4 node=3 tries=0 error=3 user=\"JOHN CALLER\" "
     "cause=\"GATE.CFG line 9: GONE.RIP: File not found\""},
    {"a level line that could not be read", [](DoorFiles& f) { f.info.resize(10); }, [] {},
     "outcome=startup-error status=4 node=- tries=0 error=3 user=\"JOHN CALLER\" "
     "cause=\"SFDOORS.DAT line 11: Input past end of file\""},
    {"a signal while the prompt waits for the password", [](DoorFiles&) {},
     [] { fakeSignalAt(40, "HUP"); },
     "outcome=killed signal=HUP node=3 tries=1 sandbox=full user=\"JOHN CALLER\""},
    {"a signal before the door information file is read", [](DoorFiles&) {},
     [] { fakeSignalAt(0, "TERM"); }, "outcome=killed signal=TERM node=- tries=0 user=\"\""},
    {"a missing configuration file", [](DoorFiles& f) { f.config.clear(); }, [] {},
     "outcome=startup-error status=4 node=- tries=0 error=1 user=\"\" "
     "cause=\"Configuration file NONE.CFG not found\""},
};

void PrintTo(const Logged& row, std::ostream* os) { *os << row.sentence; }

class RunRecordTest : public DoorTest, public ::testing::WithParamInterface<Logged> {};

TEST_P(RunRecordTest, OneLineForTheOutcomeAndNoSecret) {
  const Logged& row = GetParam();
  DoorFiles files;
  files.info[23] = "3";  // line 24: the node
  row.setUp(files);
  row.script();
  fakeSetEnvironment("TOLVANE_LOG", "/var/log/tolvane.log");
  runDoor(files, files.config.empty() ? "NONE.CFG" : "GATE.CFG");
  const auto& lines = fakeRecord().runLog;
  ASSERT_EQ(lines.size(), 1u) << row.sentence;
  EXPECT_EQ(lines[0].first, "/var/log/tolvane.log");
  // Stamped by the scripted calendar clock, which runs on with the ticks.
  EXPECT_EQ(lines[0].second.substr(0, 15), "2023-11-14T22:1") << row.sentence;
  EXPECT_EQ(lines[0].second.substr(26), row.line) << row.sentence;
  for (const char* secret : {"SECRET", "SECRE\"", "HISPASS"})
    EXPECT_EQ(lines[0].second.find(secret), std::string::npos) << row.sentence;
  // A run a signal ended leaves its line open, as the real door leaves it
  // to its exit path: the next test's run must not find it so.
  closePort();
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunRecordTest, ::testing::ValuesIn(kLogged));

// The line's device and what chose it, on the console before the line
// opens and in the record, where a variable or the file names it.
TEST_F(DoorTest, TheConsoleAndTheRecordNameTheCallersLine) {
  DoorFiles files;
  callerTypes(1, "SECRET\r");
  fakeSetEnvironment("TOLVANE_COM1", "fd:9");
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  EXPECT_EQ(fakeRecord().messages, kBanner + "COM1 = fd:9 (TOLVANE_COM1)\n");
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(fakeRecord().runLog[0].second.find(" line=\"COM1 = fd:9 (TOLVANE_COM1)\""),
            std::string::npos)
      << fakeRecord().runLog[0].second;
}

// A host that ends the door once its line is dropped (ENiGMA's socket
// mode, Magicka) sends the signal during the hang-up: the refusal is in the
// record already.
TEST_F(DoorTest, ASignalDuringTheHangUpLeavesTheRefusalInTheRecord) {
  DoorFiles files;
  callerTypes(1, "HISPASS\rSECRE\rSECRETS\r");
  fakeSignalAt(30, "HUP");
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(static_cast<int>(runDoor(files)), kFakeKilledStatus);
  ASSERT_EQ(logOf("dtr").size(), 1u) << "the signal comes during the first drop";
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  EXPECT_NE(fakeRecord().runLog[0].second.find("outcome=refused status=2 node=0 tries=3 "),
            std::string::npos)
      << fakeRecord().runLog[0].second;
  // Written once the outcome was decided, before the line was dropped.
  const auto& log = fakeRecord().log;
  size_t record = 0, drop = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].second.rfind("runlog", 0) == 0) record = i;
    if (log[i].second == "dtr 0") drop = i;
  }
  EXPECT_LT(record, drop);
  closePort();
}

TEST_F(DoorTest, TheRecordNeverHoldsTheCallersBbsPasswordFromDoorSys) {
  DoorFiles files;
  files.config[0] = "DOOR.SYS";
  writeFile("DOOR.SYS", doorSys("COM1:", "38400"));
  callerTypes(1, "BBSPASS\rSECRET\r");
  fakeSetEnvironment("TOLVANE_LOG", "syslog");
  EXPECT_EQ(runDoor(files), RunOutcome::kLetThrough);
  ASSERT_EQ(fakeRecord().runLog.size(), 1u);
  const std::string& line = fakeRecord().runLog[0].second;
  EXPECT_NE(
      line.find("outcome=let-through status=0 node=2 tries=2 sandbox=full user=\"Test User\""),
      std::string::npos)
      << line;
  EXPECT_EQ(line.find("BBSPASS"), std::string::npos);
}

}  // namespace
