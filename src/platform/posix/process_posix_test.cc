// The real platform's exit paths, each in a child process whose keyboard
// and screen are a fresh pseudo-terminal: what the door does to the
// terminal must be undone however the child ends.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "events/checkpoint.h"
#include "events/start.h"
#include "events/wait.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/process.h"

namespace {

struct Terminal {
  int master = -1;
  int slave = -1;
  termios found{};
  Terminal() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave, &found);
  }
  ~Terminal() {
    close(master);
    close(slave);
  }
  bool putBack() const {
    termios now{};
    tcgetattr(slave, &now);
    return now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_lflag == found.c_lflag && now.c_cflag == found.c_cflag &&
           std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc) == 0;
  }
};

pid_t lastChild = 0;
pid_t childPid() { return lastChild; }

// Runs `body` in a child with the terminal as its standard input and output
// (and `stdioLine` naming COM1 as stdio); answers the child's wait status.
// `meanwhile` runs in the parent while the child runs.
template <typename Body, typename Meanwhile>
int inChild(const Terminal& terminal, bool stdioLine, Body body, Meanwhile meanwhile) {
  const pid_t child = fork();
  lastChild = child;
  if (child == 0) {
    dup2(terminal.slave, 0);
    dup2(terminal.slave, 1);
    if (stdioLine) {
      setenv("TOLVANE_COM1", "stdio", 1);
    } else {
      unsetenv("TOLVANE_COM1");
    }
    startPlatform();
    body();
    _exit(99);
  }
  meanwhile();
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

template <typename Body>
int inChild(const Terminal& terminal, bool stdioLine, Body body) {
  return inChild(terminal, stdioLine, body, [] {});
}

// Waits until the child has put the terminal in raw mode; keys typed before
// would meet the terminal's own line editing.
void awaitRawMode(const Terminal& terminal) {
  for (int tries = 0; tries < 10000; ++tries) {
    termios now{};
    tcgetattr(terminal.slave, &now);
    if (!(now.c_lflag & ICANON)) return;
    usleep(1000);
  }
  ADD_FAILURE() << "the child never set raw mode";
}

// Every signal whose default action ends the process, but SIGPIPE (ignored,
// so that a write to a caller who has gone fails as carrier loss), SIGKILL
// and SIGSTOP (which no program can catch).
const int kSentFromOutside[] = {SIGTERM, SIGINT,    SIGHUP,   SIGQUIT,      SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF,  SIGXCPU,      SIGXFSZ, SIGPOLL,
                                SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 6, SIGRTMAX};
const int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

TEST(ProcessPosix, ATerminatingSignalPutsTheTerminalBackAndEndsByThatSignal) {
  for (int signal : kSentFromOutside) {
    Terminal terminal;
    const int status = inChild(terminal, false, [signal] {
      termios raw{};
      tcgetattr(0, &raw);
      if (raw.c_lflag & (ECHO | ICANON | ISIG)) _exit(2);  // not in raw mode
      raise(signal);
      platformCheckpoint();
      _exit(3);  // the signal was not acted on
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(terminal.putBack()) << strsignal(signal);
  }
}

// A fault cannot wait for a checkpoint: its handler puts the terminal back
// and the process dies of the fault there and then, whether the fault is
// real or the signal was sent.
TEST(ProcessPosix, AFaultPutsTheTerminalBackInItsHandlerAndEndsByItsSignal) {
  struct Fault {
    const char* says;
    int signal;
    void (*cause)(int);
  };
  const auto raised = [](int number) { raise(number); };
  std::vector<Fault> faults;
  for (int number : kFaults) faults.push_back({strsignal(number), number, raised});
  faults.push_back({"a write to a page that may not be written", SIGSEGV, [](int) {
                      void* page =
                          mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                      if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
                    }});
  faults.push_back({"abort", SIGABRT, [](int) { std::abort(); }});
  for (const Fault& fault : faults) {
    Terminal terminal;
    const int status = inChild(terminal, false, [&fault] {
      termios raw{};
      tcgetattr(0, &raw);
      if (raw.c_lflag & (ECHO | ICANON | ISIG)) _exit(2);  // not in raw mode
      fault.cause(fault.signal);
      _exit(3);  // the fault did not end the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << fault.says << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), fault.signal) << fault.says;
    EXPECT_FALSE(WCOREDUMP(status)) << fault.says;
    EXPECT_TRUE(terminal.putBack()) << fault.says;
  }
}

TEST(ProcessPosix, TheRunHasNoCoreFileAndIsNotDumpable) {
  Terminal terminal;
  const int status = inChild(terminal, false, [] {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) _exit(4);
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) _exit(5);
    exitProcess(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), 4) << "the core file size limit is not 0";
  EXPECT_NE(WEXITSTATUS(status), 5) << "the process is dumpable";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessPosix, ASignalEndsAWaitAtOnce) {
  // Whether the signal comes before the wait or during it, the wait must not
  // sleep through it to its deadline.
  Terminal terminal;
  const int status = inChild(
      terminal, false,
      [] {
        waitForEvent(clockTick() + 18 * 60, kWakeOnKey);
        _exit(3);
      },
      [&] {
        awaitRawMode(terminal);
        kill(childPid(), SIGTERM);
      });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(terminal.putBack());
}

TEST(ProcessPosix, HangupOnAStdioLineIsOnlyRecorded) {
  Terminal terminal;
  const int status = inChild(terminal, true, [] {
    raise(SIGHUP);
    platformCheckpoint();
    _exit(hangupSignalled() ? 0 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessPosix, EveryExitPutsTheTerminalBackWithItsStatus) {
  Terminal terminal;
  const int status = inChild(terminal, false, [] { exitProcess(1); });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(terminal.putBack());
}

TEST(ProcessPosix, TheKeyboardGivesDecodedKeysFromTheTerminal) {
  Terminal terminal;
  const std::string typed = "a\x1b[A\x7f\x1b[1;5C\r";
  auto type = [&] {
    awaitRawMode(terminal);
    EXPECT_EQ(write(terminal.master, typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
  };
  const int status = inChild(
      terminal, false,
      [] {
        const std::string expected[] = {"a", std::string("\0H", 2), "\b", std::string("\0M", 2),
                                        "\r"};
        for (const std::string& key : expected) {
          std::string got;
          while ((got = pollKey()).empty()) waitForEvent(INT64_MAX, kWakeOnKey);
          if (got != key) exitProcess(5);
        }
        exitProcess(0);
      },
      type);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a key came out other than typed";
}

}  // namespace
