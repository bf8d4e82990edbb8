// The end-to-end harness: fork, put each side on its own pty or pipe, exec
// the real binary, and read every side without ever blocking for good.
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"
#include "tests/support/hidden_calls_posix.h"
#include "tests/support/printable.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

const char* const kScreenNames[6] = {"PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP",
                                     "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Far more than a loaded machine needs to start an attempt or echo a key.
constexpr int kAttemptWaitMs = 20000;

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void reap(Door& door, int options) {
  if (door.pid < 0 || door.exited) return;
  // The last look at the door's memory while it still has any.
  const long peak = residentPeakKb(door.pid);
  if (peak > door.peakKb) door.peakKb = peak;
  int status = 0;
  pid_t got = waitpid(door.pid, &status, options);
  if (got == door.pid) {
    door.exited = true;
    door.status = status;
  }
}

// Reads what `capture` has ready. A pty master reads EIO once no slave is
// open any more: for the caller's pty that is the line going down.
void drain(Capture& capture) {
  if (capture.fd < 0 || capture.ended) return;
  char buffer[65536];
  for (;;) {
    if (capture.data.size() >= capture.limit) return;
    const size_t room = std::min(sizeof buffer, capture.limit - capture.data.size());
    ssize_t n = read(capture.fd, buffer, room);
    if (n > 0) {
      capture.data.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    capture.ended = true;
    capture.endError = n < 0 ? errno : 0;
    return;
  }
}

void setNonBlocking(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // The door's own variables and the locale come from the test alone, so
    // the screen copy is the display bytes themselves.
    if (entry.rfind("TOLVANE_", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
        entry.rfind("LANG", 0) == 0 || entry.rfind("TERM=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("LC_ALL=C");
  env.push_back("TERM=xterm");
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

namespace {

// ASAN_OPTIONS as the test has it, with the leak check at exit turned off.
void leaveOutLeakCheck(std::vector<std::string>& env) {
  const std::string name = "ASAN_OPTIONS=";
  for (std::string& entry : env) {
    if (entry.rfind(name, 0) == 0) {
      entry += ":detect_leaks=0";
      return;
    }
  }
  env.push_back(name + "detect_leaks=0");
}

}  // namespace

long residentPeakKb(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  char text[256];
  long kb = -1;
  while (std::fgets(text, sizeof text, status) != nullptr) {
    if (std::strncmp(text, "VmHWM:", 6) == 0) kb = std::atol(text + 6);
  }
  std::fclose(status);
  return kb;
}

std::vector<char*> execPointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

namespace {

// In the child that has become the session leader with the operator's pty
// as its controlling terminal: it stays as the shell, in front, and the door
// goes on as its job in a process group of its own. Returns in the door.
void runAsBackgroundJob() {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    // The door must not outlive its shell, which the harness may kill.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return;
  }
  setpgid(job, job);
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      waitpid(job, &status, 0);
      _exit(kDoorWasStopped);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
  }
}

}  // namespace

DoorDirectory makeDoorDirectory() {
  DoorDirectory files;
  files.dir = makeTempDir("e2e");
  files.config = {files.dir + "/SFDOORS.DAT", "0", "Y", "SECRET", "3", "*"};
  for (const char* name : kScreenNames) files.config.push_back(files.dir + "/" + name);
  files.info.assign(34, "0");
  files.info[0] = "1";
  files.info[1] = "JOHN CALLER";
  files.info[2] = "HISPASS";
  files.info[3] = "JOHN";
  files.info[4] = "19200";
  files.info[5] = "1";
  files.info[6] = "60";
  files.info[8] = "C:\\BBS";
  files.info[9] = "TRUE";
  files.info[10] = "100";
  files.info[33] = "FALSE";
  files.screens = {
      "Plain prompt one\r\nPassword: ",
      "\x1b[2J\x1b[1;33mANSI prompt two\x1b[0m\r\nPassword: ",
      "!|RIP prompt three\r\nPassword: ",
      "Plain access one, go ahead",
      "\x1b[1;32mANSI access two\x1b[0m, go ahead",
      "!|RIP access three",
  };
  return files;
}

void writeDoorFiles(const DoorDirectory& files) {
  std::vector<std::string> config = files.config;
  if (!files.dropName.empty()) {
    writeFile(files.dir + "/" + files.dropName, files.dropBytes);
    if (!config.empty()) config[0] = files.dir + "/" + files.dropName;
  }
  writeFile(files.dir + "/TOLVANE.CFG", joinLines(config, files.lineEnd));
  writeFile(files.dir + "/SFDOORS.DAT", joinLines(files.info, files.lineEnd));
  for (int i = 0; i < 6; ++i) writeFile(files.dir + "/" + kScreenNames[i], files.screens[i]);
}

void removeDoorDirectory(const DoorDirectory& files) {
  if (files.dir.rfind("/tmp/tolvane-e2e-", 0) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(files.dir, ignored);
}

std::string screenAsSent(const std::string& screen) {
  std::string sent;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\r' && i + 1 < screen.size() && screen[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (screen[i] == '\n') continue;
    sent.push_back(screen[i]);
  }
  return sent;
}

bool exitedWith(const Door& door, RunOutcome outcome) {
  return door.exited && WIFEXITED(door.status) &&
         WEXITSTATUS(door.status) == static_cast<int>(outcome);
}

bool callerOnSocket(DoorStart& start, const std::string& mapping) {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
  start.callerPty = false;
  start.passFd = ends[0];
  start.passFdAs = 5;
  start.peer = ends[1];
  start.env.push_back({"TOLVANE_COM1", mapping + "5"});
  return true;
}

Door startDoor(const DoorStart& start) {
  Door door;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  std::vector<std::pair<std::string, std::string>> extraEnv;

  const bool operatorPty = start.operatorSide == OperatorSide::kPty ||
                           start.operatorSide == OperatorSide::kPtyInBackground;
  if (operatorPty) {
    if (openpty(&door.operatorMaster, &door.operatorSlave, nullptr, nullptr, &size) != 0) {
      return door;
    }
    if (start.operatorSide == OperatorSide::kPtyInBackground) {
      termios modes = terminalModes(door.operatorSlave);
      modes.c_lflag |= TOSTOP;
      tcsetattr(door.operatorSlave, TCSANOW, &modes);
    }
  } else if (start.operatorSide != OperatorSide::kSharedTerminal) {
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return door;
  }
  if (start.operatorSide == OperatorSide::kCallerStdio ||
      start.operatorSide == OperatorSide::kCallerTerminal ||
      start.operatorSide == OperatorSide::kNullWithErrorPipe) {
    closeFd(outPipe[0]);
    closeFd(outPipe[1]);
  }
  if (start.operatorSide == OperatorSide::kCallerTerminal) {
    closeFd(errPipe[0]);
    closeFd(errPipe[1]);
  }

  if (start.callerPty) {
    char name[256];
    if (openpty(&door.caller, &door.callerSlave, name, nullptr, &size) != 0) return door;
    door.callerSlavePath = name;
    if (start.callerOutputHeld) holdOutput(door.callerSlave, true);
    if (start.operatorSide != OperatorSide::kCallerStdio &&
        start.operatorSide != OperatorSide::kCallerTerminal)
      extraEnv.push_back({"TOLVANE_COM" + std::to_string(start.callerPort), name});
  } else {
    door.caller = start.peer;
  }

  if (start.files.config.size() > 3) door.secrets.push_back(start.files.config[3]);
  door.screens = start.files.screens;
  if (door.operatorSlave >= 0) door.operatorModesAtStart = terminalModes(door.operatorSlave);
  if (door.callerSlave >= 0) door.callerModesAtStart = terminalModes(door.callerSlave);

  extraEnv.insert(extraEnv.begin(), start.env.begin(), start.env.end());
  std::vector<std::string> env = childEnvironment(extraEnv);
  if (start.operatorSide == OperatorSide::kCallerStdio ||
      start.operatorSide == OperatorSide::kCallerTerminal) {
    // With the caller's pty as the door's controlling terminal, the
    // caller's hang-up sends the door SIGCONT, late on a busy machine: when
    // that falls while the leak check of a sanitizer build stops the door
    // to look at its memory (ptrace and SIGSTOP), it cancels the stop, and
    // checker and door wait on each other for ever. Such runs go without
    // the leak check; every other run, and every in-process test, keeps it.
    leaveOutLeakCheck(env);
  }
  std::vector<char*> envp = execPointers(env);
  std::vector<std::string> args = {start.program.empty() ? TOLVANE_BINARY : start.program};
  args.insert(args.end(), start.args.begin(), start.args.end());
  std::vector<char*> argv = execPointers(args);

  if (start.runAsUser >= 0) chmod(start.files.dir.c_str(), 0755);
  // The harness waits for the exec, seen as the end of this pipe, whose
  // writing end the exec closes: from then on the child is the door, and
  // every look at its memory is the door's own.
  int execSeen[2] = {-1, -1};
  if (pipe2(execSeen, O_CLOEXEC) != 0) return door;
  pid_t pid = fork();
  if (pid == 0) {
    close(execSeen[0]);
    // Out of the way of every number the door inherits something as.
    const int execSignal = fcntl(execSeen[1], F_DUPFD_CLOEXEC, 1000);
    std::vector<int> inheritedCopies;
    for (const auto& [fd, as] : start.inheritedFds) {
      inheritedCopies.push_back(
          fcntl(fd, F_DUPFD, 1001 + static_cast<int>(inheritedCopies.size())));
    }
    setsid();
    signal(SIGPIPE, SIG_DFL);
    for (int number : start.ignoredSignals) signal(number, SIG_IGN);
    if (start.coreDumpsAllowed) {
      rlimit core{};
      getrlimit(RLIMIT_CORE, &core);
      core.rlim_cur = core.rlim_max;
      setrlimit(RLIMIT_CORE, &core);
    }
    switch (start.operatorSide) {
      case OperatorSide::kPty:
      case OperatorSide::kPtyInBackground:
        ioctl(door.operatorSlave, TIOCSCTTY, 0);
        dup2(door.operatorSlave, 0);
        dup2(door.operatorSlave, 1);
        dup2(door.operatorSlave, 2);
        break;
      case OperatorSide::kRedirected: {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        break;
      }
      case OperatorSide::kCallerStdio:
        // As a BBS runs a native door: the caller's pty is the controlling
        // terminal and both standard streams.
        ioctl(door.callerSlave, TIOCSCTTY, 0);
        dup2(door.callerSlave, 0);
        dup2(door.callerSlave, 1);
        dup2(errPipe[1], 2);
        break;
      case OperatorSide::kCallerTerminal:
        // As another host runs a native door: one pty, the controlling
        // terminal, for all three standard streams.
        ioctl(door.callerSlave, TIOCSCTTY, 0);
        dup2(door.callerSlave, 0);
        dup2(door.callerSlave, 1);
        dup2(door.callerSlave, 2);
        break;
      case OperatorSide::kNullWithErrorPipe: {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errPipe[1], 2);
        break;
      }
      case OperatorSide::kSharedTerminal:
        dup2(start.sharedTerminal, 0);
        dup2(start.sharedTerminal, 1);
        dup2(start.sharedTerminal, 2);
        break;
    }
    if (start.passFd >= 0) dup2(start.passFd, start.passFdAs);
    for (size_t i = 0; i < inheritedCopies.size(); ++i)
      dup2(inheritedCopies[i], start.inheritedFds[i].second);
    auto kept = [&](int fd) {
      if (start.passFd >= 0 && fd == start.passFdAs) return true;
      for (const auto& [copy, as] : start.inheritedFds) {
        if (fd == as) return true;
      }
      return fd == execSignal;
    };
    for (int fd = 3; fd < 1024 + 64; ++fd) {
      if (!kept(fd)) close(fd);
    }
    if (start.operatorSide == OperatorSide::kPtyInBackground) runAsBackgroundJob();
    if (start.runAsUser >= 0) {
      const gid_t group = static_cast<gid_t>(start.runAsUser);
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 ||
          setuid(static_cast<uid_t>(start.runAsUser)) != 0) {
        _exit(126);
      }
    }
    const std::string& workDir = start.workDir.empty() ? start.files.dir : start.workDir;
    if (chdir(workDir.c_str()) != 0) _exit(126);
    if (start.withoutLandlock && !hideLandlock()) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  door.pid = pid;
  close(execSeen[1]);
  char ignored;
  while (pid > 0 && read(execSeen[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  close(execSeen[0]);
  // Only the door holds its end now, so its closing reaches the peer.
  if (start.passFd >= 0) close(start.passFd);

  if (operatorPty) {
    door.operatorOut.fd = door.operatorMaster;
  } else if (start.operatorSide != OperatorSide::kSharedTerminal) {
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    door.operatorOut.fd = outPipe[0];
    door.errOut.fd = errPipe[0];
  }
  door.callerOut.fd = door.caller;
  setNonBlocking(door.operatorOut.fd);
  setNonBlocking(door.errOut.fd);
  setNonBlocking(door.callerOut.fd);
  return door;
}

bool pumpUntil(Door& door, const std::function<bool()>& done, int ms) {
  const long long until = nowMs() + ms;
  for (;;) {
    drain(door.operatorOut);
    drain(door.errOut);
    size_t before = door.callerOut.data.size();
    drain(door.callerOut);
    // The harness lets go of the caller's pty slave once the door has it
    // open and has written to it: from then on only the door holds the line,
    // and its closing shows on the master.
    if (door.callerSlave >= 0 && door.callerOut.data.size() > before) {
      closeFd(door.callerSlave);
    }
    if (done()) return true;
    reap(door, WNOHANG);
    long long left = until - nowMs();
    if (left <= 0) return done();
    if (door.exited) {
      // Whatever the door wrote before it exited is already in the pipes;
      // one more read collects it.
      drain(door.operatorOut);
      drain(door.errOut);
      drain(door.callerOut);
      return done();
    }
    pollfd watch[3];
    nfds_t count = 0;
    for (Capture* c : {&door.operatorOut, &door.errOut, &door.callerOut}) {
      if (c->fd >= 0 && !c->ended && c->data.size() < c->limit) watch[count++] = {c->fd, POLLIN, 0};
    }
    poll(watch, count, left < 20 ? static_cast<int>(left) : 20);
  }
}

namespace {

// The one child of `pid`, or -1 when it has none or several. A kernel
// without the children list has every process's parent looked at instead.
pid_t onlyChild(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::vector<pid_t> found;
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  if (children) {
    for (pid_t child; children >> child;) found.push_back(child);
  } else {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text;
      std::getline(stat, text);
      // pid (name) state ppid ...: the name may hold anything, so the
      // fields are counted from its closing parenthesis.
      const size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      long parent = 0;
      if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid)
        found.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
  }
  return found.size() == 1 ? found[0] : -1;
}

}  // namespace

DoorState doorState(const Door& door) {
  DoorState state;
  if (door.pid <= 0 || door.exited) return state;
  pid_t pid = door.pid;
  for (pid_t child = onlyChild(pid); child > 0; child = onlyChild(pid)) pid = child;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) {
      const size_t letter = line.find_first_not_of(" \t", 6);
      state.found = letter != std::string::npos;
      state.asleep = state.found && line[letter] == 'S';
    } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      state.sleeps = std::atol(line.c_str() + 24);
    }
  }
  return state;
}

bool pumpUntilAsleep(Door& door, int ms, long sleepsBefore) {
  return pumpUntil(
      door,
      [&] {
        const DoorState state = doorState(door);
        return state.found && state.asleep && state.sleeps > sleepsBefore;
      },
      ms);
}

bool waitExit(Door& door, int ms) {
  pumpUntil(
      door, [&] { return door.exited; }, ms);
  if (door.exited) return true;
  kill(door.pid, SIGKILL);
  reap(door, 0);
  return false;
}

void finishDoor(Door& door) {
  if (!door.secretsChecked) {
    door.secretsChecked = true;
    const std::string shown = secretShown(door);
    if (!shown.empty()) ADD_FAILURE() << shown;
  }
  if (door.pid > 0 && !door.exited) {
    kill(door.pid, SIGKILL);
    reap(door, 0);
  }
  // The operator's output is read from its master when there is one: one
  // close for both, since a second close of the same number could take a
  // descriptor another run has opened since.
  if (door.operatorOut.fd == door.operatorMaster) door.operatorOut.fd = -1;
  closeFd(door.operatorMaster);
  closeFd(door.operatorSlave);
  closeFd(door.errOut.fd);
  closeFd(door.operatorOut.fd);
  closeFd(door.caller);
  closeFd(door.callerSlave);
  door.callerOut.fd = -1;
}

bool typeAttempt(Door& door, int fd, const std::string& text, const Capture& echoes,
                 const std::string& mask) {
  if (text.empty()) return true;
  door.secrets.push_back(text.substr(0, text.find('\r')));
  const size_t before = countOf(echoes.data, mask);
  if (!pumpUntilAsleep(door, kAttemptWaitMs) || write(fd, text.data(), 1) != 1) return false;
  if (!pumpUntil(
          door, [&] { return countOf(echoes.data, mask) > before; }, kAttemptWaitMs))
    return false;
  const std::string rest = text.substr(1);
  return write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

size_t countOf(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return 0;
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

termios terminalModes(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  return modes;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void hangUpCaller(Door& door) {
  closeFd(door.caller);
  closeFd(door.callerSlave);
  door.callerOut.fd = -1;
}

void hangUpOperator(Door& door) {
  if (door.operatorOut.fd == door.operatorMaster) door.operatorOut.fd = -1;
  closeFd(door.operatorMaster);
  closeFd(door.operatorSlave);
}

bool holdOutput(int slaveFd, bool held) {
  return slaveFd >= 0 && tcflow(slaveFd, held ? TCOOFF : TCOON) == 0;
}

int openCallerSlave(const Door& door) {
  if (door.callerSlavePath.empty()) return -1;
  return open(door.callerSlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

std::string erasure(size_t typed) {
  return std::string(typed, '\b') + std::string(typed, ' ') + std::string(typed, '\b');
}

std::string secretShown(const Door& door) {
  const std::pair<const char*, const Capture*> sides[] = {
      {"the caller's line", &door.callerOut},
      {"the operator's output", &door.operatorOut},
      {"standard error", &door.errOut}};
  for (const std::string& secret : door.secrets) {
    const std::string wanted = upperCased(secret);
    if (wanted.size() < 4) continue;
    bool inScreen = false;
    for (const std::string& screen : door.screens)
      inScreen = inScreen || contains(upperCased(screen), wanted);
    if (inScreen) continue;
    for (const auto& [where, capture] : sides) {
      if (contains(upperCased(capture->data), wanted))
        return "the secret \"" + printable(secret) + "\" shows on " + where;
    }
  }
  return "";
}
