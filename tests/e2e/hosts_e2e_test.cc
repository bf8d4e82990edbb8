// Every host's door information file and hand-off, end to end: the file as
// that host writes it (its line ends, its line count, its pair of comm type
// and handle, its emulation value), the caller on the kind of line that host
// uses, and the gate's status at the end. On every host the caller sees the
// prompt, the mask and the access screen and nothing of the operator's
// console; a wrong password on every try ends with status 2, a level below
// the threshold passes at once where the file's line ends agree.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"
#include "tests/support/chain_txt.h"
#include "tests/support/loopback_posix.h"

namespace {

constexpr int kWaitMs = 20000;

enum class Handoff {
  kStdioErrorPipe,  // a pty as fds 0 and 1, fd 2 a pipe the host shows the caller
  kOnePty,          // one pty as fds 0, 1 and 2
  kSocket,          // a socket the door inherits as fd 5, named in the file
  kComPty,          // a pty named by TOLVANE_COM1, as the file's COM port maps
  kConnect,         // the door connects to a port the host listens on
};

struct Host {
  const char* sentence;
  const char* dropName;
  std::string dropBytes;  // the caller's level is 50
  Handoff handoff;
  std::vector<std::pair<std::string, std::string>> env;
  // The door's standard error is a pipe the operator reads, not the
  // caller: the console's messages belong there.
  bool stderrIsTheOperators = false;
  // Why the host's file lets no pass through ("" when it does): a file whose
  // line ends change form partway could be a name with a line break in it.
  std::string noPass = "";
};

std::string lines(const std::vector<std::string>& text, const char* end) {
  std::string joined;
  for (const std::string& line : text) joined += line + end;
  return joined;
}

// A GAP DOOR.SYS of `count` lines, as ENiGMA writes it on a stdio node.
std::string doorSys(const char* port, const char* end, size_t count) {
  std::vector<std::string> text = {port,
                                   "57600",
                                   "8",
                                   "1",
                                   "57600",
                                   "Y",
                                   "N",
                                   "N",
                                   "N",
                                   "Test Caller",
                                   "Testville",
                                   "000-000-0000",
                                   "000-000-0000",
                                   "NOPE",
                                   "50",
                                   "3",
                                   "01/02/24",
                                   "32760",
                                   "546",
                                   "GR"};
  while (text.size() < count) text.push_back("0");
  return lines(text, end);
}

const Host kHosts[] = {
    {"Synchronet on Linux, a native stdio door: DOOR32.SYS comm type 0 and handle -1",
     "DOOR32.SYS",
     "0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n1\nTest User\nTester\n50\n240\n1\n1\n",
     Handoff::kStdioErrorPipe,
     {{"SBBSNODE", "."}, {"SBBSNNUM", "1"}, {"TERM", "pc3"}}},
    {"ENiGMA, io: stdio: DOOR32.SYS comm type 2 with handle -1 on one pty",
     "door32.sys",
     "2\r\n-1\r\n115200\r\nBBS name\r\n2\r\nTest Caller\r\ntester\r\n50\r\n546\r\n1\r\n1\r\n",
     Handoff::kOnePty,
     {}},
    {"ENiGMA, io: stdio: its 52-line DOOR.SYS names COM1, which the sysop maps to stdio",
     "DOOR.SYS",
     doorSys("COM1:", "\r\n", 52),
     Handoff::kOnePty,
     {{"TOLVANE_COM1", "stdio"}}},
    {"ENiGMA, io: socket: the door connects to the port the host listens on",
     "DOOR32.SYS",
     "2\r\n-1\r\n115200\r\nBBS name\r\n2\r\nTest Caller\r\ntester\r\n50\r\n546\r\n1\r\n1\r\n",
     Handoff::kConnect,
     {}},
    {"Maximus NG and Magicka: the caller's socket kept open and named on DOOR32.SYS line 2",
     "DOOR32.SYS",
     "2\n5\n38400\nMaximus/UNIX 3.04a\n1\nTest User\nTester\n50\n60\nANSI\n1\n",
     Handoff::kSocket,
     {}},
    {"WWIV on Linux: CHAIN.TXT with LF line ends and one in CR LF, COM1 mapped to stdio",
     "chain.txt",
     wwivChainTxt(),
     Handoff::kOnePty,
     {{"TOLVANE_COM1", "stdio"}},
     false,
     "no level pass: CHAIN.TXT line 20 ends in CR LF where line 1 ends in LF"},
    {"WWIV's twelve-line DORINFO1.DEF",
     "dorinfo1.def",
     lines({"Test BBS", "Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "TESTER", "", "Testville",
            "1", "50", "60"},
           "\n"),
     Handoff::kComPty,
     {}},
    {"Mystic on Unix: DOOR32.SYS handle 0, the caller on the door's stdio",
     "DOOR32.SYS",
     lines({"2", "0", "38400", "Mystic 1.12", "1", "Test User", "Tester", "50", "60", "1", "1"},
           "\r\n"),
     Handoff::kStdioErrorPipe,
     {},
     true},
    {"an older host's 31-line DOOR.SYS with COM2 without its colon",
     "DOOR.SYS",
     doorSys("COM2", "\r\n", 31),
     Handoff::kComPty,
     {}},
};

void PrintTo(const Host& host, std::ostream* os) { *os << host.sentence; }

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HostEndToEnd : public DoorFixture<::testing::TestWithParam<Host>> {
 protected:
  void SetUp() override {
    // A door that has gone must fail the test, not kill it with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    DoorFixture::SetUp();
    const Host& host = GetParam();
    run.files.dropName = host.dropName;
    run.files.dropBytes = host.dropBytes;
    run.env = host.env;
    for (auto& [name, value] : run.env)
      if (name == "SBBSNODE") value = run.files.dir + "/";
    run.env.push_back({"TOLVANE_LOG", run.files.dir + "/tolvane.log"});
    switch (host.handoff) {
      case Handoff::kStdioErrorPipe:
        run.operatorSide = OperatorSide::kCallerStdio;
        break;
      case Handoff::kOnePty:
        run.operatorSide = OperatorSide::kCallerTerminal;
        break;
      case Handoff::kSocket: {
        int ends[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        run.callerPty = false;
        run.passFd = ends[0];
        run.passFdAs = 5;
        run.peer = ends[1];
        break;
      }
      case Handoff::kComPty:
        run.callerPort = host.dropBytes.find("COM2") != std::string::npos ? 2 : 1;
        break;
      case Handoff::kConnect: {
        int port = 0;
        listener = listenOnLoopback(&port);
        ASSERT_GE(listener, 0);
        run.callerPty = false;
        run.env.push_back({"TOLVANE_COM1", "tcp:127.0.0.1:" + std::to_string(port)});
        break;
      }
    }
  }
  void TearDown() override {
    DoorFixture::TearDown();
    if (listener >= 0) close(listener);
  }
  void start() {
    DoorFixture::start();
    if (HasFatalFailure()) return;
    if (listener >= 0) {
      // The door connects when it opens the line; a pass never does.
      fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
      pumpUntil(
          door,
          [&] {
            door.caller = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            return door.caller >= 0;
          },
          kWaitMs);
      door.callerOut.fd = door.caller;
    }
  }
  std::string sent(int configLine) const {
    return screenAsSent(run.files.screens[static_cast<size_t>(configLine - 7)]);
  }
  bool callerSees(const std::string& text) {
    return pumpUntil(
        door, [&] { return contains(door.callerOut.data, text); }, kWaitMs);
  }
  std::string log() const { return fileText(run.files.dir + "/tolvane.log"); }
  int listener = -1;
};

TEST_P(HostEndToEnd, TheRightPasswordLetsTheCallerThroughAndNothingOfTheConsoleShows) {
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, sent(8) + "******" + sent(11))
      << "the banner, a second prompt or a second mask would show here";
  if (GetParam().stderrIsTheOperators) {
    EXPECT_TRUE(contains(door.errOut.data, "Tolvane version")) << "the banner is the operator's";
  } else {
    EXPECT_EQ(door.errOut.data, "") << "the host shows standard error to the caller";
  }
  EXPECT_TRUE(contains(log(), "outcome=let-through status=0 ")) << log();
  EXPECT_TRUE(contains(log(), " tries=1 ")) << log();
}

TEST_P(HostEndToEnd, AWrongPasswordOnEveryTryKeepsTheCallerOut) {
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(typeAttempt(door, door.caller, "nope\r", door.callerOut, "*"));
    ASSERT_TRUE(pumpUntil(
        door, [&] { return countOf(door.callerOut.data, "****\b\b\b\b    \b\b\b\b") == attempt; },
        kWaitMs))
        << "attempt " << attempt;
  }
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused));
  if (!GetParam().stderrIsTheOperators) {
    EXPECT_EQ(door.errOut.data, "");
  }
  EXPECT_TRUE(contains(log(), "outcome=refused status=2 ")) << log();
  EXPECT_TRUE(contains(log(), " tries=3 ")) << log();
  EXPECT_FALSE(contains(log(), "NOPE")) << "no attempt, and not the BBS password either";
}

TEST_P(HostEndToEnd, ALevelBelowTheThresholdPassesAtOnceWithNothingSent) {
  run.files.config[1] = "60";
  start();
  if (!GetParam().noPass.empty()) {
    ASSERT_TRUE(callerSees(sent(8))) << "the caller is asked";
    ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
    ASSERT_TRUE(waitExit(door, kWaitMs));
    EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
    EXPECT_TRUE(contains(log(), "cause=\"" + GetParam().noPass + "\"")) << log();
    return;
  }
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, "");
  EXPECT_EQ(door.errOut.data, "");
  EXPECT_TRUE(contains(log(), "outcome=let-through status=0 ")) << log();
  EXPECT_TRUE(contains(log(), " tries=0 ")) << log();
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostEndToEnd, ::testing::ValuesIn(kHosts));

// A local logon, where the format can say so with every field it has: the
// operator at the console, no line opened.
struct LocalLogon {
  const char* sentence;
  const char* dropName;
  std::string dropBytes;
};

const LocalLogon kLocalLogons[] = {
    {"DOOR32.SYS comm type 0 at rate 0", "DOOR32.SYS",
     lines({"0", "0", "0", "Mystic 1.12", "1", "Sysop", "Sysop", "50", "60", "1", "1"}, "\r\n")},
    {"DOOR.SYS on COM0: at rate 0", "DOOR.SYS",
     lines({"COM0:", "0", "8", "1", "0",  "Y", "N",        "N",    "N",  "Sysop",
            "Here",  "-", "-", "X", "50", "1", "01/02/24", "3600", "60", "GR"},
           "\r\n")},
    {"DORINFO1.DEF on COM0 at 0 baud", "DORINFO1.DEF",
     lines({"Test BBS", "Sys", "Op", "COM0", "0 BAUD,N,8,1", "0", "Sys", "Op", "Here", "1", "50",
            "60", "-1"},
           "\r\n")},
    {"CHAIN.TXT remote 0, KB and port 0", "CHAIN.TXT",
     lines({"1",   "SYSOP", "Sys Op", "",   "30", "M",        "0.00",  "01/02/24",
            "80",  "25",    "50",     "1",  "1",  "1",        "0",     "3600.00",
            "/g/", "/d/",   "/l",     "KB", "0",  "Test BBS", "Sysop", "0",
            "0",   "0",     "0",      "0",  "0",  "8N1",      "38400", "1"},
           "\n")},
};

void PrintTo(const LocalLogon& logon, std::ostream* os) { *os << logon.sentence; }

class LocalLogonEndToEnd : public DoorFixture<::testing::TestWithParam<LocalLogon>> {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    run.files.dropName = GetParam().dropName;
    run.files.dropBytes = GetParam().dropBytes;
    run.callerPty = false;
    run.env.push_back({"TOLVANE_LOG", run.files.dir + "/tolvane.log"});
  }
};

TEST_P(LocalLogonEndToEnd, PassesAtOnceWhenLocalRunsAreNotAsked) {
  run.files.config[2] = "N";
  start();
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.operatorOut.data, "");
  EXPECT_TRUE(contains(fileText(run.files.dir + "/tolvane.log"), "outcome=let-through status=0 "));
  EXPECT_TRUE(contains(fileText(run.files.dir + "/tolvane.log"), " tries=0 "));
}

TEST_P(LocalLogonEndToEnd, IsAskedOnTheOperatorsKeyboardOtherwise) {
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.operatorOut.data, "ANSI prompt two"); }, kWaitMs));
  ASSERT_TRUE(typeAttempt(door, door.operatorMaster, "secret\r", door.operatorOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI access two"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, LocalLogonEndToEnd, ::testing::ValuesIn(kLocalLogons));

// The system log takes the record where there is one; the run is the same
// either way (what syslog keeps is the system's business).
TEST(RunRecordEndToEnd, SyslogAsTheTargetChangesNothingOfTheRun) {
  DoorStart run;
  run.files = makeDoorDirectory();
  ASSERT_FALSE(run.files.dir.empty());
  run.env.push_back({"TOLVANE_LOG", "syslog"});
  writeDoorFiles(run.files);
  Door door = startDoor(run);
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_FALSE(contains(door.operatorOut.data, "Cannot write the run log"));
  finishDoor(door);
  removeDoorDirectory(run.files);
}

}  // namespace
