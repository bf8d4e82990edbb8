// The real door, end to end: a BBS's view of it (files in a directory, the
// caller's line named in the environment, the exit status) and the two
// people's views (what the caller's terminal and the operator's terminal
// receive).
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

// Generous bounds: a door that hangs fails its test instead of the suite.
constexpr int kWaitMs = 20000;

const char* const kBannerStart = "Tolvane version " TOLVANE_VERSION;

const std::string kIac = "\xff";
const std::string kWill = "\xfb", kWont = "\xfc", kDo = "\xfd", kDont = "\xfe";
const std::string kSb = "\xfa", kSe = "\xf0", kNop = "\xf1";
const std::string kEcho = "\x01", kSga = "\x03", kTtype = "\x18", kNaws = "\x1f";

// The caller's telnet client: the display bytes without the protocol.
std::string telnetData(const std::string& wire) {
  std::string data;
  for (size_t i = 0; i < wire.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(wire[i]);
    if (byte != 0xff) {
      data.push_back(wire[i]);
      continue;
    }
    if (i + 1 >= wire.size()) break;
    unsigned char command = static_cast<unsigned char>(wire[++i]);
    if (command == 0xff) {
      data.push_back('\xff');
    } else if (command >= 0xfb) {
      ++i;  // WILL, WONT, DO, DONT and their option
    } else if (command == 0xfa) {
      while (i + 1 < wire.size() && !(wire[i] == '\xff' && wire[i + 1] == '\xf0')) ++i;
      ++i;
    }
  }
  return data;
}

class DoorEndToEnd : public DoorFixture<> {
 protected:
  const std::string& screen(int configLine) const { return run.files.screens[configLine - 7]; }
  std::string sent(int configLine) const { return screenAsSent(screen(configLine)); }
  bool callerSees(const std::string& text, int ms = kWaitMs) {
    return pumpUntil(
        door, [&] { return contains(door.callerOut.data, text); }, ms);
  }
  bool operatorSees(const std::string& text, const Capture& where) {
    return pumpUntil(
        door, [&] { return contains(where.data, text); }, kWaitMs);
  }
};

// --- A remote caller on a pty named by TOLVANE_COM1 ---------------------------

TEST_F(DoorEndToEnd, RemoteCallerTypingThePasswordGetsTheAccessScreen) {
  run.files.info[9] = "FALSE";  // no ANSI: the caller gets set 1, the operator set 2
  start();
  ASSERT_TRUE(callerSees(sent(7)));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, sent(7) + "******" + sent(10))
      << "the caller sees the screens and the mask, nothing of the operator's messages";
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI prompt two"));
  EXPECT_TRUE(contains(door.operatorOut.data, "******"));
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI access two"));
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

TEST_F(DoorEndToEnd, WrongTriesEndInTheHangUpAndTheDoorExitsAfterIt) {
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  for (size_t attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(typeAttempt(door, door.caller, "nope\r", door.callerOut, "*"));
    ASSERT_TRUE(pumpUntil(
        door, [&] { return countOf(door.callerOut.data, erasure(4)) == attempt; }, kWaitMs))
        << "attempt " << attempt << " is erased on the caller's screen";
  }
  ASSERT_TRUE(pumpUntil(
      door, [&] { return door.callerOut.ended; }, kWaitMs));
  EXPECT_EQ(door.callerOut.endError, EIO) << "the door closed the line: its pty has no slave";
  EXPECT_FALSE(door.exited) << "the hang-up pauses come after the line drops";
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << "refused";
  // The pty turns LF into CR LF (its output processing is on, as a
  // terminal's is): each message line end reaches it as one CR LF.
  EXPECT_TRUE(contains(door.operatorOut.data, "\r\n\r\nPassword Incorrect, Dropping Carrier\r\n"))
      << door.operatorOut.data;
  EXPECT_EQ(countOf(door.operatorOut.data, "\r\r\n"), 0u) << "a line end came as CR CR LF";
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

// Started with & from a shell, the door is in a background process group
// of its console, which has TOSTOP set: reading the keyboard, setting its
// modes or writing to it would stop the door and hold the caller's line for
// as long as nobody brings it to the front. It leaves the console's modes
// alone, reads nothing from it, says so once, and the caller gets in.
TEST_F(DoorEndToEnd, InTheBackgroundOfItsConsoleTheDoorRunsWithoutTheKeyboard) {
  run.operatorSide = OperatorSide::kPtyInBackground;
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  EXPECT_EQ(countOf(door.operatorOut.data, "The console is in the background"), 1u)
      << door.operatorOut.data;
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI prompt two")) << "the operator's copy";
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
      << "the console's modes were changed";
  // Keys at the console are the shell's, not the door's.
  ASSERT_EQ(write(door.operatorMaster, "xyz\r", 4), 4);
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_NE(door.status, kDoorWasStopped << 8) << "job control stopped the door";
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough)) << door.status;
  EXPECT_EQ(door.callerOut.data, sent(8) + "******" + sent(11));
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

TEST_F(DoorEndToEnd, CallerHangingUpAtThePromptEndsTheRunAtOnce) {
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  close(door.caller);
  door.caller = -1;
  door.callerOut.fd = -1;
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kHungUp)) << "the caller hung up";
  EXPECT_TRUE(contains(door.operatorOut.data, "Carrier Dropped"));
  EXPECT_FALSE(contains(door.operatorOut.data, "Password Incorrect"));
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

// --- The operator alone ------------------------------------------------------

TEST_F(DoorEndToEnd, LocalRunIsTypedOnTheOperatorsTerminal) {
  run.files.info[4] = "0";  // a local logon: the line is never opened
  run.callerPty = false;
  run.env.push_back({"TOLVANE_COM1", "/nonexistent/ttyQ9"});
  start();
  ASSERT_TRUE(operatorSees("ANSI prompt two", door.operatorOut));
  ASSERT_TRUE(typeAttempt(door, door.operatorMaster, "secret\r", door.operatorOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI access two"));
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

TEST_F(DoorEndToEnd, KilledDoorPutsTheOperatorsTerminalBackAndDiesOfTheSignal) {
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  kill(door.pid, SIGTERM);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(WIFSIGNALED(door.status) && WTERMSIG(door.status) == SIGTERM)
      << "the BBS must not read a killed gate as a pass";
  EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)));
}

// --- The caller on the door's standard input and output -----------------------

TEST_F(DoorEndToEnd, StdioCallerOnACookedPtySeesNoEchoOfThePassword) {
  run.operatorSide = OperatorSide::kCallerStdio;
  run.env.push_back({"TOLVANE_COM1", "stdio"});
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, sent(8) + "******" + sent(11))
      << "a byte of the password echoed by the pty would show here";
  EXPECT_TRUE(contains(door.errOut.data, kBannerStart)) << "the operator's messages go to stderr";
  EXPECT_TRUE(sameModes(door.callerModesAtStart, terminalModes(door.caller)))
      << "the caller's pty is cooked again";
}

TEST_F(DoorEndToEnd, StdioHangupSignalIsTheCallerDroppingCarrier) {
  run.operatorSide = OperatorSide::kCallerStdio;
  run.env.push_back({"TOLVANE_COM1", "stdio"});
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  kill(door.pid, SIGHUP);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kHungUp));
  EXPECT_TRUE(contains(door.errOut.data, "Carrier Dropped"));
  EXPECT_TRUE(sameModes(door.callerModesAtStart, terminalModes(door.caller)));
}

// --- The caller on an inherited socket ------------------------------------------

TEST_F(DoorEndToEnd, SocketPassedAsFdCarriesTheRawBytes) {
  ASSERT_TRUE(callerOnSocket(run, "fd:"));
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, sent(8) + "******" + sent(11));
}

// A caller who half-closes the connection has hung up; the host holds its
// own copy of the socket, so only a shutdown by the door can end the call.
TEST_F(DoorEndToEnd, SocketCallerWhoHalfClosesIsShutDownBothWaysDespiteTheHostsCopy) {
  ASSERT_TRUE(callerOnSocket(run, "fd:"));
  const int hostCopy = dup(run.passFd);
  ASSERT_GE(hostCopy, 0);
  start();
  ASSERT_TRUE(callerSees(sent(8)));
  ASSERT_EQ(shutdown(door.caller, SHUT_WR), 0);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kHungUp)) << "the caller hung up";
  EXPECT_TRUE(contains(door.operatorOut.data, "Carrier Dropped"));
  EXPECT_TRUE(pumpUntil(
      door, [&] { return door.callerOut.ended; }, kWaitMs))
      << "the caller's end sees the end of the stream while the host still holds the socket";
  EXPECT_EQ(door.callerOut.endError, 0);
  close(hostCopy);
}

TEST_F(DoorEndToEnd, TelnetSocketNegotiatesAndKeepsTheScreenBytesIntact) {
  run.files.info[9] = "FALSE";
  run.files.screens[0] = "Prompt \xff one\r\n\xff\xffPassword: ";
  ASSERT_TRUE(callerOnSocket(run, "telnet:"));
  start();
  std::string asks = kIac + kDo + kEcho + kIac + kDo + kSga + kIac + kWill + kNaws + kIac + kSb +
                     kNaws + std::string("\0\x50\0\x18", 4) + kIac + kSe + kIac + kWill + kTtype;
  ASSERT_EQ(write(door.caller, asks.data(), asks.size()), static_cast<ssize_t>(asks.size()));
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(telnetData(door.callerOut.data), sent(7)); }, kWaitMs));
  std::string typed = std::string("ec") + kIac + kNop + std::string("ret\r\0", 5);
  ASSERT_TRUE(typeAttempt(door, door.caller, "s" + typed, door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  const std::string& wire = door.callerOut.data;
  EXPECT_EQ(wire.rfind(kIac + kWill + kEcho + kIac + kWill + kSga, 0), 0u)
      << "the door offers to echo and to suppress go-ahead first";
  EXPECT_TRUE(contains(wire, kIac + kDont + kNaws));
  EXPECT_TRUE(contains(wire, kIac + kDont + kTtype));
  EXPECT_TRUE(contains(wire, "Prompt \xff\xff one\xff\xff\xff\xffPassword: "));
  EXPECT_EQ(telnetData(wire), sent(7) + "******" + sent(10));
}

// --- Start-up failures, standard output redirected --------------------------------

struct StartupFailure {
  const char* says;
  std::vector<std::string> args;
  int configLine;  // changed to `value` (0: none)
  std::string value;
  std::string afterBanner;  // "@" stands for the run's directory
};

std::string withDir(std::string text, const std::string& dir) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.size())) {
    text.replace(at, 1, dir);
  }
  return text;
}

const std::string kUsage =
    "Usage:\r\n\r\nTOLVANE <Configuration File>\r\n\r\n"
    "Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG\r\n";

const StartupFailure kStartupFailures[] = {
    {"a missing configuration file is named as the command line gave it, upper-cased",
     {"x.cfg"},
     0,
     "",
     "\r\nConfiguration file:  X.CFG not found.\r\n\r\n" + kUsage + "\r\nExiting on error 1 \r\n"},
    {"a missing door information file is named with its path",
     {},
     1,
     "@/NOWHERE/SFDOORS.DAT",
     "\r\nSFDOORS.DAT not found at @/NOWHERE/SFDOORS.DAT\r\n\r\n"
     "Change first line of TOLVANE.CFG to complete path and name of SFDOORS.DAT\r\n\r\n"
     "Example:  C:\\SF\\SFDOORS.DAT\r\n\r\nExiting on error 2 \r\n"},
    {"a missing display file comes after the banner of a run that started",
     {"TOLVANE.CFG"},
     9,
     "@/GONE.RIP",
     "\r\nOne or more display files not found.  Make sure configuration file\r\n"
     "TOLVANE.CFG contains the complete path and names of these files.\r\n\r\n"
     "TOLVANE.CFG line 9: @/GONE.RIP: File not found\r\nExiting on error 3 \r\n"},
    {"a number of tries that does not fit is the report's one line",
     {"TOLVANE.CFG"},
     5,
     "99999",
     "\r\nTOLVANE.CFG line 5: 99999 does not fit as the number of tries: write 0 to 32767\r\n\r\n"
     "Exiting on error 3 \r\n"},
};

TEST_F(DoorEndToEnd, StartupFailuresPrintTheirReportAsExactBytes) {
  for (const StartupFailure& c : kStartupFailures) {
    finishDoor(door);
    removeDoorDirectory(run.files);
    run = DoorStart{};
    run.files = makeDoorDirectory();
    run.operatorSide = OperatorSide::kRedirected;
    run.callerPty = false;
    run.args = c.args;
    if (c.configLine > 0) run.files.config[c.configLine - 1] = withDir(c.value, run.files.dir);
    start();
    ASSERT_TRUE(waitExit(door, kWaitMs)) << c.says;
    EXPECT_TRUE(exitedWith(door, RunOutcome::kStartupError)) << c.says;
    const std::string& out = door.operatorOut.data;
    size_t bannerEnd = out.find("\r\n");
    ASSERT_NE(bannerEnd, std::string::npos) << c.says;
    EXPECT_EQ(out.rfind(kBannerStart, 0), 0u) << c.says << ": the banner comes first";
    EXPECT_EQ(out.substr(bannerEnd + 2), withDir(c.afterBanner, run.files.dir)) << c.says;
  }
}

struct LineFailure {
  const char* says;
  std::string comPort;  // SFDOORS.DAT line 6
  std::string com1;     // TOLVANE_COM1, empty for none
  std::string reason;
};

const LineFailure kLineFailures[] = {
    {"a device that does not exist", "1", "/nonexistent/ttyQ9",
     "COM1 (/nonexistent/ttyQ9): No such file or directory"},
    {"a descriptor the BBS did not hand over", "1", "fd:9", "COM1 (fd:9): Bad file descriptor"},
    {"a port above 4 that no variable names", "5", "",
     "COM5: no device for this port (set TOLVANE_COM5)"},
};

TEST_F(DoorEndToEnd, ALineThatCannotBeOpenedExitsWithStatus1AndSaysWhy) {
  for (const LineFailure& c : kLineFailures) {
    finishDoor(door);
    removeDoorDirectory(run.files);
    run = DoorStart{};
    run.files = makeDoorDirectory();
    run.operatorSide = OperatorSide::kRedirected;
    run.callerPty = false;
    run.files.info[5] = c.comPort;
    if (!c.com1.empty()) run.env.push_back({"TOLVANE_COM1", c.com1});
    start();
    ASSERT_TRUE(waitExit(door, kWaitMs)) << c.says;
    EXPECT_TRUE(exitedWith(door, RunOutcome::kCouldNotRun))
        << c.says << ": the BBS must not take this for a pass";
    EXPECT_TRUE(contains(door.operatorOut.data, c.reason)) << c.says << "\n"
                                                           << door.operatorOut.data;
  }
}

}  // namespace
