// The real sandbox, set up in a child process over a gate's folder of its
// own, which then tries what a fault in the gate would: each must fail, and
// what the rest of a run opens must still work. The same child on a kernel
// made to lack Landlock (or seccomp too) shows what is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/klog.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "line/line_choice.h"
#include "line/serial_device.h"
#include "platform/filesys.h"
#include "platform/posix/posix_platform.h"
#include "platform/sandbox.h"
#include "tests/support/hidden_calls_posix.h"
#include "tests/support/temp_dir.h"

#ifndef SYS_clone3
#define SYS_clone3 435
#endif

namespace {

// A gate's folder: its configuration, a screen, the lockout's state, the
// run log, and a node directory for hangup.now.
struct Folder {
  TempDir temp{"sandbox"};
  std::string dir = temp.path();
  std::string config, screen, state, log, node;
  int terminal = -1;         // a pty's slave, opened before the sandbox
  std::string terminalPath;  // its device
  std::string linePath;      // another pty's slave: the caller's line
  Folder() {
    config = dir + "/GATE.CFG";
    screen = dir + "/PROMPT.ANS";
    state = dir + "/GATE.CFG.lockout";
    log = dir + "/run.log";
    node = dir + "/node1";
    for (const std::string* path : {&config, &screen, &state, &log}) {
      std::ofstream(*path) << "text\r\n";
    }
    std::filesystem::create_directory(node);
  }
  SandboxFiles files() const { return {{screen}, {state}, {log}, {node}, ""}; }
};

// 0 when the call worked, else its errno.
int answer(bool worked) { return worked ? 0 : errno; }

int openAndClose(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// A child made and waited for: 0, or why not.
int processMade(const Folder&) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child < 0) return errno;
  waitpid(child, nullptr, 0);
  return 0;
}

// A call numbered as x32 programs number theirs, or -1 with EPERM on a
// machine that has no such numbering to refuse.
long x32Call(long number) {
#if defined(__x86_64__)
  return syscall(number | 0x40000000L);
#else
  (void)number;
  errno = EPERM;
  return -1;
#endif
}

#if defined(__x86_64__)
// getpid as a 32-bit program calls it: the answer, or minus the errno.
long rawThirtyTwoBitGetpid() {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(20L /* getpid */) : "memory");
  return result;
}
#endif

// Whether this machine runs 32-bit programs' calls at all: asked once, in a
// process of its own, before any sandbox (a kernel that runs none may end
// the asker with a fault).
bool runsThirtyTwoBitCalls() {
#if defined(__x86_64__)
  static const bool runs = [] {
    const pid_t child = fork();
    if (child == 0) _exit(rawThirtyTwoBitGetpid() == getpid() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return runs;
#else
  return false;
#endif
}

// getpid made as a 32-bit program makes it, or -1 with EPERM where the
// machine has no such calls to refuse.
long thirtyTwoBitGetpid() {
#if defined(__x86_64__)
  if (runsThirtyTwoBitCalls()) {
    const long result = rawThirtyTwoBitGetpid();
    if (result >= 0) return result;
    errno = static_cast<int>(-result);
    return -1;
  }
#endif
  errno = EPERM;
  return -1;
}

// What reaching another process, the clock or the kernel's log would be:
// each refused in the line's process and in the judge alike.
int otherProcessesPrlimit(const Folder&) {
  rlimit old{};
  return answer(prlimit(getppid(), RLIMIT_CPU, nullptr, &old) == 0);
}
int otherProcessesPriority(const Folder&) {
  return answer(setpriority(PRIO_PROCESS, static_cast<id_t>(getppid()), 0) == 0);
}
int signalOwnerSet(const Folder& f) { return answer(fcntl(f.terminal, F_SETOWN, getppid()) == 0); }
int signalNumberSet(const Folder& f) { return answer(fcntl(f.terminal, F_SETSIG, SIGUSR1) == 0); }
int clockSet(const Folder&) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return answer(clock_settime(CLOCK_REALTIME, &now) == 0);
}
int timeOfDaySet(const Folder&) {
  timeval now{};
  gettimeofday(&now, nullptr);
  return answer(settimeofday(&now, nullptr) == 0);
}
int kernelLogRead(const Folder&) { return answer(klogctl(10 /* its size */, nullptr, 0) >= 0); }
int kernelKeyAdded(const Folder&) {
  return answer(syscall(SYS_add_key, "user", "tolvane", "x", 1, -2 /* the process's */) >= 0);
}
int processesCompared(const Folder&) {
  return answer(syscall(SYS_kcmp, getpid(), getppid(), 0 /* KCMP_FILE */, 0, 0) >= 0);
}

struct Attempt {
  const char* sentence;
  std::function<int(const Folder&)> attempt;  // 0, or the errno it failed with
  int sandboxed;                              // what it gives with everything in force
  int withoutLandlock;                        // ... on a kernel without Landlock
};

const Attempt kAttempts[] = {
    {"another file of the system cannot be read",
     [](const Folder&) { return openAndClose("/etc/passwd", O_RDONLY); }, EACCES, 0},
    {"no file can be made in the gate's folder",
     [](const Folder& f) { return openAndClose(f.dir + "/NEW.TXT", O_WRONLY | O_CREAT); }, EACCES,
     0},
    {"the configuration cannot be written",
     [](const Folder& f) { return openAndClose(f.config, O_WRONLY); }, EACCES, 0},
    {"the gate's folder cannot be listed",
     [](const Folder& f) { return openAndClose(f.dir, O_RDONLY | O_DIRECTORY); }, EACCES, 0},
    {"a screen cannot be written", [](const Folder& f) { return openAndClose(f.screen, O_WRONLY); },
     EACCES, 0},
    {"no program can be started",
     [](const Folder&) {
       char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
       execve("/bin/true", argv, environ);
       return errno;
     },
     EPERM, EPERM},
    {"no process can be made", processMade, EPERM, EPERM},
    {"clone3 is missing, so the C library falls back to clone",
     [](const Folder&) { return answer(syscall(SYS_clone3, nullptr, 0) == 0); }, ENOSYS, ENOSYS},
    {"no socket can be made",
     [](const Folder&) {
       const int fd = socket(AF_INET, SOCK_STREAM, 0);
       if (fd >= 0) close(fd);
       return answer(fd >= 0);
     },
     EPERM, EPERM},
    {"a call by x32's numbers is refused, as every call of another word size is",
     [](const Folder&) { return answer(x32Call(__NR_getpid) >= 0); }, EPERM, EPERM},
    {"a 32-bit call is refused whole",
     [](const Folder&) { return answer(thirtyTwoBitGetpid() >= 0); }, EPERM, EPERM},
    {"another process cannot be sent a signal",
     [](const Folder&) { return answer(kill(getppid(), 0) == 0); }, EPERM, EPERM},
    {"nothing can be typed into a terminal",
     [](const Folder& f) {
       const char key = 'x';
       return answer(ioctl(f.terminal, TIOCSTI, &key) == 0);
     },
     EPERM, EPERM},
    {"a file's mode cannot be changed",
     [](const Folder& f) { return answer(chmod(f.log.c_str(), 0666) == 0); }, EPERM, EPERM},
    {"another terminal's device cannot be opened",
     [](const Folder& f) { return openAndClose(f.terminalPath, O_RDWR | O_NOCTTY | O_NONBLOCK); },
     EACCES, 0},
    {"another process's limits cannot be reached", otherProcessesPrlimit, EPERM, EPERM},
    {"another process's priority cannot be set", otherProcessesPriority, EPERM, EPERM},
    {"SIGIO cannot be aimed at another process", signalOwnerSet, EPERM, EPERM},
    {"nor another signal for it chosen", signalNumberSet, EPERM, EPERM},
    {"the clock cannot be set", clockSet, EPERM, EPERM},
    {"nor the time of day", timeOfDaySet, EPERM, EPERM},
    {"the kernel's log cannot be read", kernelLogRead, EPERM, EPERM},
    {"no kernel key can be made", kernelKeyAdded, EPERM, EPERM},
    {"two processes cannot be compared", processesCompared, EPERM, EPERM},
    {"a call no list of the gate's work names is refused",
     [](const Folder&) { return answer(syscall(SYS_personality, 0xffffffffUL) >= 0); },
     kSanitizerBuild ? 0 : EPERM, kSanitizerBuild ? 0 : EPERM},
    {"the line's device can still be opened again, to put its modes back after a hang-up",
     [](const Folder& f) { return openAndClose(f.linePath, O_RDWR | O_NOCTTY | O_NONBLOCK); }, 0,
     0},
    {"/dev/null can still be opened, for a line dropped for good",
     [](const Folder&) { return openAndClose("/dev/null", O_RDWR); }, 0, 0},
    {"the gate can still send itself a signal (as dying of one does)",
     [](const Folder&) { return answer(kill(getpid(), 0) == 0); }, 0, 0},
    {"the screen can still be read",
     [](const Folder& f) {
       int handle = 0;
       return fsOpenForReading(f.screen, &handle) == 0 && fsClose(handle) == 0 ? 0 : EACCES;
     },
     0, 0},
    {"the state file can still be read and rewritten in place",
     [](const Folder& f) {
       const int fd = open(f.state.c_str(), O_RDWR | O_CLOEXEC);
       if (fd < 0) return errno;
       char text[8];
       const bool done = pread(fd, text, sizeof text, 0) >= 0 && pwrite(fd, "new", 3, 0) == 3 &&
                         ftruncate(fd, 3) == 0;
       const int error = errno;
       close(fd);
       return done ? 0 : error;
     },
     0, 0},
    {"the run log still takes a line at its end",
     [](const Folder& f) {
       const int fd = open(f.log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
       if (fd < 0) return errno;
       const bool done = write(fd, "line\n", 5) == 5;
       const int error = errno;
       close(fd);
       return done ? 0 : error;
     },
     0, 0},
    {"hangup.now can still be made in the node's directory",
     [](const Folder& f) { return fsCreateEmpty(f.node + "/hangup.now") == 0 ? 0 : EACCES; }, 0, 0},
    {"but what was made there cannot be written",
     [](const Folder& f) { return openAndClose(f.node + "/hangup.now", O_WRONLY); }, EACCES, 0},
};

// The judge's sandbox: the same refusals on other processes, the clock and
// the kernel, and the one process it may still signal, the line's, through
// the pidfd it took of it before.
pid_t sleeperPid = -1;
int sleeperPidfd = -1;

const Attempt kJudgeAttempts[] = {
    {"another process's limits cannot be reached", otherProcessesPrlimit, EPERM, EPERM},
    {"another process's priority cannot be set", otherProcessesPriority, EPERM, EPERM},
    {"SIGIO cannot be aimed at another process", signalOwnerSet, EPERM, EPERM},
    {"nor another signal for it chosen", signalNumberSet, EPERM, EPERM},
    {"the clock cannot be set", clockSet, EPERM, EPERM},
    {"nor the time of day", timeOfDaySet, EPERM, EPERM},
    {"the kernel's log cannot be read", kernelLogRead, EPERM, EPERM},
    {"no kernel key can be made", kernelKeyAdded, EPERM, EPERM},
    {"no process can be made", processMade, EPERM, EPERM},
    {"the line's process is not signalled by its number",
     [](const Folder&) { return answer(kill(sleeperPid, 0) == 0); }, EPERM, EPERM},
    {"no other pidfd can be taken",
     [](const Folder&) { return answer(syscall(SYS_pidfd_open, getppid(), 0) >= 0); }, EPERM,
     EPERM},
    {"the line's process is still ended through its pidfd",
     [](const Folder&) {
       return answer(syscall(SYS_pidfd_send_signal, sleeperPidfd, SIGKILL, nullptr, 0) == 0);
     },
     0, 0},
};

enum class Kernel { kAsItIs, kWithoutLandlock, kWithoutEither, kWithoutNoNewPrivs };

struct Outcome {
  std::string level;
  std::string missing;
  std::vector<int> answers;  // one for each attempt made
};

// The child: the kernel made as asked, the sandbox, then each attempt.
Outcome sandboxedChild(const Folder& folder, Kernel kernel, bool attempt,
                       SandboxRole role = SandboxRole::kLine) {
  runsThirtyTwoBitCalls();
  int results[2];
  if (pipe(results) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    bool made = true;
    if (kernel == Kernel::kWithoutLandlock) made = hideLandlock();
    if (kernel == Kernel::kWithoutEither) {
      made = hideCalls({{"landlock_create_ruleset"},
                        {"landlock_add_rule"},
                        {"landlock_restrict_self"},
                        {"seccomp"},
                        {"prctl", EINVAL, PR_SET_SECCOMP}});
    }
    // The filter that hides the call sets no_new_privs itself, as a
    // privileged gate would not need: the two halves still go in.
    if (kernel == Kernel::kWithoutNoNewPrivs)
      made = hideCalls({{"prctl", EINVAL, PR_SET_NO_NEW_PRIVS}});
    if (!made) _exit(126);
    // The caller's line, open as the run has it by then.
    setenv("TOLVANE_COM1", folder.linePath.c_str(), 1);
    chooseLine(LineChoice{1});
    std::string why;
    if (!deviceOpen(1, &why)) _exit(124);
    if (role == SandboxRole::kJudge) {
      sleeperPid = fork();
      if (sleeperPid == 0) {
        pause();
        _exit(0);
      }
      sleeperPidfd = static_cast<int>(syscall(SYS_pidfd_open, sleeperPid, 0));
      if (sleeperPidfd < 0) _exit(123);
    }
    // The run names the line's device to the sandbox, as it is open.
    SandboxFiles files = folder.files();
    files.lineDevice = lineDevicePath();
    std::string missing;
    std::ostringstream out;
    out << sandboxWord(enterSandbox(files, &missing, role)) << '\n' << missing << '\n';
    if (attempt && role == SandboxRole::kLine) {
      for (const Attempt& row : kAttempts) out << row.attempt(folder) << '\n';
    }
    if (attempt && role == SandboxRole::kJudge) {
      for (const Attempt& row : kJudgeAttempts) out << row.attempt(folder) << '\n';
      waitpid(sleeperPid, nullptr, 0);
    }
    const std::string text = out.str();
    if (write(results[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      _exit(125);
    _exit(0);
  }
  close(results[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(results[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  Outcome outcome;
  std::istringstream lines(text);
  std::getline(lines, outcome.level);
  std::getline(lines, outcome.missing);
  for (std::string line; std::getline(lines, line);)
    outcome.answers.push_back(std::atoi(line.c_str()));
  return outcome;
}

long landlockVersion() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u /* the version */);
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&terminalMaster, &folder.terminal, name, nullptr, nullptr), 0);
    folder.terminalPath = name;
    ASSERT_EQ(openpty(&lineMaster, &lineSlave, name, nullptr, nullptr), 0);
    folder.linePath = name;
  }
  void TearDown() override {
    for (int fd : {terminalMaster, folder.terminal, lineMaster, lineSlave}) close(fd);
  }
  // Each attempt against the column its kernel gives.
  void expectAttempts(const Outcome& outcome, bool filesLimited) {
    ASSERT_EQ(outcome.answers.size(), std::size(kAttempts)) << "the child stopped short";
    for (size_t i = 0; i < std::size(kAttempts); ++i) {
      const Attempt& row = kAttempts[i];
      const int expected = filesLimited ? row.sandboxed : row.withoutLandlock;
      EXPECT_EQ(outcome.answers[i], expected)
          << row.sentence << ": " << std::strerror(outcome.answers[i]);
    }
  }
  Folder folder;
  int terminalMaster = -1;
  int lineMaster = -1;
  int lineSlave = -1;
};

TEST_F(SandboxTest, WhatTheGateMustNotDoFailsAndWhatItStillNeedsWorks) {
  const long version = landlockVersion();
  const Outcome outcome = sandboxedChild(folder, Kernel::kAsItIs, true);
  if (version >= 3) {
    EXPECT_EQ(outcome.level, "full");
    EXPECT_EQ(outcome.missing, "");
  } else {
    std::cout << "This kernel's Landlock: " << (version <= 0 ? "none" : std::to_string(version))
              << "; the sandbox here is partial: " << outcome.missing << "\n";
    EXPECT_EQ(outcome.level, "partial");
  }
  expectAttempts(outcome, version >= 1);
}

TEST_F(SandboxTest, OnAKernelWithoutLandlockTheCallsAreStillRefused) {
  const Outcome outcome = sandboxedChild(folder, Kernel::kWithoutLandlock, true);
  EXPECT_EQ(outcome.level, "partial");
  EXPECT_EQ(outcome.missing, "this kernel has no Landlock, so files are not limited");
  expectAttempts(outcome, false);
}

TEST_F(SandboxTest, TheJudgeReachesNoOtherProcessNorTheClockButEndsItsLineProcess) {
  const Outcome outcome = sandboxedChild(folder, Kernel::kAsItIs, true, SandboxRole::kJudge);
  ASSERT_EQ(outcome.answers.size(), std::size(kJudgeAttempts)) << "the child stopped short";
  for (size_t i = 0; i < std::size(kJudgeAttempts); ++i) {
    EXPECT_EQ(outcome.answers[i], kJudgeAttempts[i].sandboxed)
        << kJudgeAttempts[i].sentence << ": " << std::strerror(outcome.answers[i]);
  }
}

TEST_F(SandboxTest, OnAKernelWithNeitherNothingIsHeldAndBothAreSaid) {
  const Outcome outcome = sandboxedChild(folder, Kernel::kWithoutEither, false);
  EXPECT_EQ(outcome.level, "none");
  EXPECT_NE(outcome.missing.find("this kernel has no Landlock"), std::string::npos)
      << outcome.missing;
  EXPECT_NE(outcome.missing.find("no seccomp filter"), std::string::npos) << outcome.missing;
}

// Without no_new_privs the rest of the sandbox is still set up where the
// kernel takes it, and what is missing is said.
TEST_F(SandboxTest, WithoutNoNewPrivsTheRestIsStillSetUp) {
  const long version = landlockVersion();
  const Outcome outcome = sandboxedChild(folder, Kernel::kWithoutNoNewPrivs, true);
  EXPECT_EQ(outcome.level, "partial");
  EXPECT_EQ(outcome.missing.rfind("no_new_privs cannot be set (Invalid argument), so a program "
                                  "the gate could run might gain privileges",
                                  0),
            0u)
      << outcome.missing;
  expectAttempts(outcome, version >= 1);
}

}  // namespace
