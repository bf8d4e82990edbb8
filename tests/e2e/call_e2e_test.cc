// tolvane-call end to end: the test holds the caller's terminal (a pty on
// which tolvane-call runs), types on it as a caller would, and reads what
// the terminal shows, the operator's copy in its file and the exit status.
// The installed tree is tried the same way, from a temporary prefix.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWaitMs = 20000;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `argv` in `dir` with a pty of its own as its terminal: standard
// input, output and error, and controlling terminal. The harness's Door
// record then serves it: the pty's master is the "operator" side it reads.
Door startOnTerminal(const std::vector<std::string>& argv, const std::string& dir) {
  Door run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&run.operatorMaster, &run.operatorSlave, nullptr, nullptr, &size) != 0) return run;
  run.operatorModesAtStart = terminalModes(run.operatorSlave);

  std::vector<std::string> env = childEnvironment();
  std::vector<char*> envp = execPointers(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = execPointers(args);

  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(run.operatorSlave, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(run.operatorSlave, fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  run.pid = pid;
  run.operatorOut.fd = run.operatorMaster;
  fcntl(run.operatorMaster, F_SETFL, fcntl(run.operatorMaster, F_GETFL) | O_NONBLOCK);
  return run;
}

// Runs a program to its end with its output thrown away; its exit status.
int runQuietly(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp = execPointers(args);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    execv(argp[0], argp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CallEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    files = makeDoorDirectory();
    ASSERT_FALSE(files.dir.empty());
    operatorLog = files.dir + "/operator.log";
  }
  void TearDown() override {
    finishDoor(term);
    removeDoorDirectory(files);
  }
  void call() {
    writeDoorFiles(files);
    term = startOnTerminal(
        {TOLVANE_CALL_BINARY, "--operator", operatorLog, files.dir + "/TOLVANE.CFG"}, files.dir);
    ASSERT_GT(term.pid, 0);
  }
  bool terminalShows(const std::string& text) {
    return pumpUntil(
        term, [&] { return contains(term.operatorOut.data, text); }, kWaitMs);
  }
  std::string sent(int configLine) const { return screenAsSent(files.screens[configLine - 7]); }

  DoorDirectory files;
  std::string operatorLog;
  Door term;  // the caller's terminal, on which tolvane-call runs
};

// --- Each ending, as the caller meets it and as tolvane-call reports it ------

enum class CallerDoes { kNothing, kTypes, kHangsUp };

struct EndingCase {
  const char* sentence;
  std::function<void(DoorDirectory&)> setUp;
  CallerDoes does;
  const char* typed;
  const char* reported;
  const char* lineReported;
  const char* operatorSees;
  bool quoted;  // the report quotes the operator's console too
  int status;   // the door's, and so tolvane-call's own
};

const EndingCase kEndings[] = {
    {.sentence = "the right password, typed in small letters, is reported as access",
     .setUp = [](DoorDirectory&) {},
     .does = CallerDoes::kTypes,
     .typed = "secret\r",
     .reported = "tolvane-call: access:",
     .lineReported = "the door let go of the line",
     .operatorSees = "ANSI access two",
     .quoted = false,
     .status = 0},
    {.sentence = "a wrong password on the only try is reported as a refusal with the line dropped",
     .setUp = [](DoorDirectory& f) { f.config[4] = "1"; },
     .does = CallerDoes::kTypes,
     .typed = "xyzzy\r",
     .reported = "tolvane-call: refused: the door dropped the line",
     .lineReported = "the door let go of the line",
     .operatorSees = "Password Incorrect, Dropping Carrier",
     .quoted = false,
     .status = 2},
    {.sentence = "Ctrl-] q at the prompt is reported as carrier loss",
     .setUp = [](DoorDirectory&) {},
     .does = CallerDoes::kHangsUp,
     .typed = "",
     .reported = "tolvane-call: carrier loss: you hung up",
     .lineReported = "you hung up the line",
     .operatorSees = "Carrier Dropped",
     .quoted = false,
     .status = 3},
    {.sentence = "a security level below the threshold is reported as a pass without the line",
     .setUp = [](DoorDirectory& f) { f.config[1] = "200"; },
     .does = CallerDoes::kNothing,
     .typed = "",
     .reported = "tolvane-call: pass:",
     .lineReported = "the door never wrote to the line",
     .operatorSees = "",
     .quoted = false,
     .status = 0},
    {.sentence =
         "a missing door information file is reported as a start-up error, quoting the door",
     .setUp = [](DoorDirectory& f) { f.config[0] = f.dir + "/NOWHERE.DAT"; },
     .does = CallerDoes::kNothing,
     .typed = "",
     .reported = "tolvane-call: start-up error:",
     .lineReported = "the door never wrote to the line",
     .operatorSees = "SFDOORS.DAT not found at",
     .quoted = true,
     .status = 4},
};

TEST_F(CallEndToEnd, EachEndingIsReportedAsItHappened) {
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.sentence);
    finishDoor(term);
    removeDoorDirectory(files);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    c.setUp(files);
    ASSERT_NO_FATAL_FAILURE(call());
    if (c.does != CallerDoes::kNothing) {
      ASSERT_TRUE(terminalShows(sent(8)));
    }
    if (c.does == CallerDoes::kTypes) {
      ASSERT_TRUE(typeAttempt(term, term.operatorMaster, c.typed, term.operatorOut, "*"));
    } else if (c.does == CallerDoes::kHangsUp) {
      ASSERT_EQ(write(term.operatorMaster, "\x1dq", 2), 2);
    }
    ASSERT_TRUE(waitExit(term, kWaitMs));
    EXPECT_TRUE(exitedWith(term, static_cast<RunOutcome>(c.status)))
        << "tolvane-call exits with the door's status";
    EXPECT_TRUE(contains(term.operatorOut.data, c.reported)) << term.operatorOut.data;
    EXPECT_TRUE(contains(term.operatorOut.data, c.lineReported));
    EXPECT_TRUE(contains(term.operatorOut.data,
                         "the door exited with status " + std::to_string(c.status) + "."));
    EXPECT_TRUE(contains(readFile(operatorLog), c.operatorSees));
    if (c.quoted) {
      EXPECT_TRUE(contains(term.operatorOut.data, c.operatorSees));
    }
    EXPECT_TRUE(sameModes(term.operatorModesAtStart, terminalModes(term.operatorSlave)))
        << "the caller's terminal is put back as it was";
  }
}

TEST_F(CallEndToEnd, CallerTerminalIsRawAndShowsOnlyTheLineWhileTheCopyGoesToTheFile) {
  call();
  ASSERT_TRUE(terminalShows(sent(8)));
  termios during = terminalModes(term.operatorSlave);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u)
      << "keys go to the line as typed, Ctrl-C included";
  ASSERT_TRUE(typeAttempt(term, term.operatorMaster, "secret\r", term.operatorOut, "*"));
  ASSERT_TRUE(waitExit(term, kWaitMs));
  const std::string& shown = term.operatorOut.data;
  EXPECT_TRUE(contains(shown, sent(8) + "******" + sent(11)))
      << "the caller's terminal gets the line's bytes unchanged";
  EXPECT_FALSE(contains(shown, "Tolvane version")) << "the operator's messages stay off it";
  const std::string copy = readFile(operatorLog);
  EXPECT_TRUE(contains(copy, "Tolvane version " TOLVANE_VERSION));
  EXPECT_TRUE(contains(copy, "ANSI prompt two"));
}

TEST_F(CallEndToEnd, StoppedByASignalItStopsTheDoorPutsTheTerminalBackAndDiesOfIt) {
  call();
  ASSERT_TRUE(terminalShows(sent(8)));
  kill(term.pid, SIGTERM);
  ASSERT_TRUE(waitExit(term, kWaitMs));
  EXPECT_TRUE(WIFSIGNALED(term.status) && WTERMSIG(term.status) == SIGTERM);
  EXPECT_TRUE(contains(term.operatorOut.data, "tolvane-call: the door died of signal 15"));
  EXPECT_TRUE(sameModes(term.operatorModesAtStart, terminalModes(term.operatorSlave)));
}

// --- The installed tree -------------------------------------------------------

class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        runQuietly({TOLVANE_CMAKE_COMMAND, "--install", TOLVANE_BUILD_DIR, "--prefix", prefix}), 0);
    examples = prefix + "/share/doc/tolvane/examples";
  }
  void TearDown() override { finishDoor(term); }
  const TempDir installed{"install"};
  const std::string prefix = installed.path();
  std::string examples;
  Door term;
};

TEST_F(InstalledTree, HoldsTheProgramsManualPagesAndAWholeExampleGate) {
  const char* const kInstalled[] = {
      "bin/tolvane",
      "bin/tolvane-call",
      "share/man/man1/tolvane.1.gz",
      "share/man/man1/tolvane-call.1.gz",
      "share/man/man5/tolvane.cfg.5.gz",
      "share/man/man5/tolvane-keys.5.gz",
      "share/doc/tolvane/examples/TOLVANE.CFG",
      "share/doc/tolvane/examples/TOLVANE-REMOTE.CFG",
      "share/doc/tolvane/examples/SFDOORS.DAT",
      "share/doc/tolvane/examples/SFDOORS-REMOTE.DAT",
      "share/doc/tolvane/examples/PROMPT1.TXT",
      "share/doc/tolvane/examples/PROMPT2.ANS",
      "share/doc/tolvane/examples/PROMPT3.RIP",
      "share/doc/tolvane/examples/ACCESS1.TXT",
      "share/doc/tolvane/examples/ACCESS2.ANS",
      "share/doc/tolvane/examples/ACCESS3.RIP",
      "share/doc/tolvane/sysop-guide.md",
      "share/doc/tolvane/copyright",
      "share/doc/tolvane/changelog.gz",
  };
  for (const char* path : kInstalled) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + path)) << path;
  }
  for (const char* program : {"bin/tolvane", "bin/tolvane-call"}) {
    EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program;
  }
}

TEST_F(InstalledTree, InstalledCallerTriesTheInstalledDoorOnTheRemoteExample) {
  term = startOnTerminal({prefix + "/bin/tolvane-call", examples + "/TOLVANE-REMOTE.CFG"}, "/");
  ASSERT_GT(term.pid, 0);
  ASSERT_TRUE(pumpUntil(
      term, [&] { return contains(term.operatorOut.data, "Password: "); }, kWaitMs));
  EXPECT_TRUE(contains(term.operatorOut.data, "calling " + prefix + "/bin/tolvane "))
      << "the door beside the installed tolvane-call";
  ASSERT_TRUE(typeAttempt(term, term.operatorMaster, "dragon\r", term.operatorOut, "*"));
  ASSERT_TRUE(waitExit(term, kWaitMs));
  EXPECT_TRUE(exitedWith(term, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(term.operatorOut.data, "Access granted."));
  EXPECT_TRUE(contains(term.operatorOut.data, "tolvane-call: access:"));
}

TEST_F(InstalledTree, InstalledDoorServesTheLocalExampleOnItsConsole) {
  term = startOnTerminal({prefix + "/bin/tolvane", "TOLVANE.CFG"}, examples);
  ASSERT_GT(term.pid, 0);
  ASSERT_TRUE(pumpUntil(
      term, [&] { return contains(term.operatorOut.data, "Password: "); }, kWaitMs));
  ASSERT_TRUE(typeAttempt(term, term.operatorMaster, "dragon\r", term.operatorOut, "*"));
  ASSERT_TRUE(waitExit(term, kWaitMs));
  EXPECT_TRUE(exitedWith(term, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(term.operatorOut.data, "Access granted."));
  EXPECT_TRUE(sameModes(term.operatorModesAtStart, terminalModes(term.operatorSlave)));
}

}  // namespace
