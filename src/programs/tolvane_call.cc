// tolvane-call: tries a gate the way its caller meets it. The door runs with a
// pseudo-terminal as its COM port and this terminal on the far end of that
// line, while its console (a pseudo-terminal of its own) goes to a file or a
// second terminal. At the end it says how the run ended and with what status
// the door exited, and exits with that status itself.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "caller/run_outcome.h"
#include "console/cp437.h"
#include "console/posix/locale_posix.h"

namespace {

// Ctrl-], as telnet uses it: the one key that is never sent down the line
// on its own, so a caller can always reach this program.
constexpr unsigned char kEscapeKey = 0x1d;
// How long a door that was told to stop may take before it is killed.
constexpr long long kStopGraceMs = 5000;
// The operator's copy is kept for the report; its start (start-up messages)
// and its end (the ending's messages) are what the report reads.
constexpr size_t kCopyLimit = 1 << 20;

const char* const kUsage =
    "Usage: tolvane-call [--operator FILE] [--door PROGRAM] [CONFIGURATION]\n"
    "       tolvane-call --help | --version\n"
    "\n"
    "Runs the gate as a remote caller meets it: this terminal is the caller's\n"
    "end of the line, a pseudo-terminal that TOLVANE_COM1 to TOLVANE_COM4 all\n"
    "name. The door runs in the configuration's directory.\n"
    "\n"
    "  --operator FILE  where the operator's console goes: a file, or another\n"
    "                   terminal's device (see `tty`); default /dev/null\n"
    "  --door PROGRAM   the door to run; default tolvane beside this program,\n"
    "                   then on PATH\n"
    "\n"
    "Ctrl-] q hangs up (carrier loss); Ctrl-] Ctrl-] sends one Ctrl-].\n";

const char* const kEscapeHelp =
    "\r\n[tolvane-call: Ctrl-] q hangs up, Ctrl-] Ctrl-] sends Ctrl-]]\r\n";

struct Options {
  std::string config;  // as given; empty runs the door without an argument here
  std::string operatorPath = "/dev/null";
  std::string door;  // empty: looked for beside this program, then on PATH
  bool help = false;
  bool version = false;
  std::string error;
};

// What the run looked like from outside, which is all the report goes by.
struct Observed {
  bool lineUsed = false;  // the door wrote to the caller's line
  bool lineDown = false;  // the door's end of the line went away
  long long lineDownMs = 0;
  bool callerHungUp = false;
  bool exited = false;
  int status = 0;
  long long exitMs = 0;
  bool stopSent = false;
  std::string operatorCopy;
  bool keyPromptAnswered = false;
};

// The descriptors of one call. -1 is closed.
struct Call {
  pid_t door = -1;
  int lineMaster = -1;  // the caller's end of the line
  int lineSlave = -1;   // held until the door has the line, see pumpLine
  int consoleMaster = -1;
  int operatorOut = -1;
  bool callerInput = true;  // standard input still gives keys
  bool escapePending = false;
  // A BBS caller's terminal speaks code page 437; a UTF-8 terminal standing
  // in for it is shown the glyphs, so the ANSI art looks as the caller sees it.
  bool cp437Glyphs = false;
};

volatile sig_atomic_t stopSignal = 0;

termios callerModes{};
bool callerModesSaved = false;

// The door's exit needs no record: SIGCHLD only cuts the wait short, and
// the loop then asks waitpid.
void onSignal(int number) {
  if (number != SIGCHLD && stopSignal == 0) stopSignal = number;
}

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void writeAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void say(const std::string& text) { writeAll(2, text.data(), text.size()); }

void restoreCallerTerminal() {
  if (callerModesSaved) tcsetattr(0, TCSADRAIN, &callerModes);
  callerModesSaved = false;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (word == "-h" || word == "--help")) {
      options.help = true;
    } else if (!optionsEnded && word == "--version") {
      options.version = true;
    } else if (!optionsEnded && (word == "--operator" || word == "--door")) {
      if (i + 1 >= argc) {
        options.error = word + " needs a value";
        return options;
      }
      (word == "--door" ? options.door : options.operatorPath) = argv[++i];
    } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
      options.error = "unknown option " + word;
      return options;
    } else if (options.config.empty()) {
      options.config = word;
    } else {
      options.error = "only one configuration file can be named";
      return options;
    }
  }
  return options;
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The door beside this program first, so that a build tree or an installed
// tree tries its own door; then the PATH, as a shell would find it.
std::string findDoor(const char* argv0) {
  std::vector<std::string> beside;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    beside.push_back(directoryOf(self));
  }
  if (std::strchr(argv0, '/') != nullptr) beside.push_back(directoryOf(argv0));
  for (const std::string& dir : beside) {
    if (isExecutableFile(dir + "/tolvane")) return dir + "/tolvane";
  }
  const char* path = std::getenv("PATH");
  std::string entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t colon = entries.find(':', start);
    std::string dir = entries.substr(start, colon == std::string::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    if (isExecutableFile(dir + "/tolvane")) return dir + "/tolvane";
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

// The console's size: the operator's terminal's own when the copy goes to
// one, so that the door wraps its messages where that terminal does.
winsize consoleSize(int operatorOut) {
  winsize size{};
  if (ioctl(operatorOut, TIOCGWINSZ, &size) != 0 || size.ws_col < 40 || size.ws_row < 10) {
    size = winsize{};
    size.ws_row = 25;
    size.ws_col = 80;
  }
  return size;
}

[[noreturn]] void execDoor(const std::string& door, const std::string& dir,
                           const std::string& configName, const std::string& linePath,
                           int consoleSlave, const sigset_t& originalMask) {
  // The console pty is the door's controlling terminal and its standard
  // streams, as the BBS machine's console would be; the caller's line is
  // only ever opened by name, so its hang-up cannot signal the door.
  setsid();
  ioctl(consoleSlave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(consoleSlave, fd);
  long highest = sysconf(_SC_OPEN_MAX);
  if (highest < 0 || highest > 65536) highest = 65536;
  for (int fd = 3; fd < highest; ++fd) close(fd);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE}) signal(number, SIG_DFL);
  sigprocmask(SIG_SETMASK, &originalMask, nullptr);
  for (int port = 1; port <= 4; ++port) {
    setenv(("TOLVANE_COM" + std::to_string(port)).c_str(), linePath.c_str(), 1);
  }
  if (chdir(dir.c_str()) != 0) {
    std::string text = "tolvane-call: cannot enter " + dir + ": " + std::strerror(errno) + "\r\n";
    writeAll(2, text.data(), text.size());
    _exit(127);
  }
  std::vector<char*> args;
  args.push_back(const_cast<char*>(door.c_str()));
  if (!configName.empty()) args.push_back(const_cast<char*>(configName.c_str()));
  args.push_back(nullptr);
  execv(door.c_str(), args.data());
  std::string text = "tolvane-call: cannot start " + door + ": " + std::strerror(errno) + "\r\n";
  writeAll(2, text.data(), text.size());
  _exit(127);
}

void hangUp(Call& call, Observed& seen) {
  // Closing the master is the modem losing carrier: the door's end of the
  // pty reads end of line and hangs up.
  closeFd(call.lineMaster);
  closeFd(call.lineSlave);
  seen.callerHungUp = true;
}

// The caller's keys go down the line, except the escape key and the command
// key after it.
void pumpKeys(Call& call, Observed& seen) {
  unsigned char keys[512];
  ssize_t n = read(0, keys, sizeof keys);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // No more keys (input that is not a terminal, or a terminal that went
    // away): the line stays up and the door's own timer ends the run.
    call.callerInput = false;
    return;
  }
  std::string send;
  for (ssize_t i = 0; i < n && !seen.callerHungUp; ++i) {
    unsigned char key = keys[i];
    if (!call.escapePending) {
      if (key == kEscapeKey) {
        call.escapePending = true;
      } else {
        send.push_back(static_cast<char>(key));
      }
      continue;
    }
    call.escapePending = false;
    if (key == 'q' || key == 'Q' || key == '.') {
      if (call.lineMaster >= 0 && !send.empty())
        writeAll(call.lineMaster, send.data(), send.size());
      send.clear();
      hangUp(call, seen);
    } else if (key == kEscapeKey) {
      send.push_back(static_cast<char>(key));
    } else {
      writeAll(1, kEscapeHelp, std::strlen(kEscapeHelp));
    }
  }
  if (call.lineMaster >= 0 && !seen.lineDown && !send.empty()) {
    // A door that stopped reading must not stop this program: keys that do
    // not fit are lost, as on a line without flow control.
    ssize_t ignored = write(call.lineMaster, send.data(), send.size());
    (void)ignored;
  }
}

// What the door sends the caller goes to this terminal unchanged.
void pumpLine(Call& call, Observed& seen) {
  char bytes[65536];
  for (;;) {
    ssize_t n = read(call.lineMaster, bytes, sizeof bytes);
    if (n > 0) {
      if (call.cp437Glyphs) {
        const std::string shown = screenCopyBytes(std::string(bytes, static_cast<size_t>(n)), true);
        writeAll(1, shown.data(), shown.size());
      } else {
        writeAll(1, bytes, static_cast<size_t>(n));
      }
      if (!seen.lineUsed) {
        // The door has the line open now. Until then this program held the
        // slave too, so that the master did not read the line as down
        // before the door opened it; from here on only the door holds it,
        // and its drop of DTR shows here.
        seen.lineUsed = true;
        closeFd(call.lineSlave);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EIO: no slave is open any more, the door let go of the line.
    seen.lineDown = true;
    seen.lineDownMs = nowMs();
    return;
  }
}

void keepCopy(Observed& seen, const char* bytes, size_t size) {
  if (seen.operatorCopy.size() + size > kCopyLimit) {
    seen.operatorCopy.erase(0, seen.operatorCopy.size() / 2);
  }
  seen.operatorCopy.append(bytes, size);
}

// The operator's copy goes where it was told, and is kept for the report.
void pumpConsole(Call& call, Observed& seen) {
  char bytes[65536];
  for (;;) {
    ssize_t n = read(call.consoleMaster, bytes, sizeof bytes);
    if (n > 0) {
      // A second terminal that takes nothing (scroll-locked) loses the
      // copy rather than hold up the caller.
      ssize_t ignored = write(call.operatorOut, bytes, static_cast<size_t>(n));
      (void)ignored;
      keepCopy(seen, bytes, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closeFd(call.consoleMaster);
    break;
  }
  // An internal failure waits for the operator's key; nobody sits at this
  // console, so the key is given at once.
  if (!seen.keyPromptAnswered && call.consoleMaster >= 0 &&
      seen.operatorCopy.find("Hit any key to return to system") != std::string::npos) {
    seen.keyPromptAnswered = true;
    writeAll(call.consoleMaster, "\r", 1);
  }
}

void reapDoor(const Call& call, Observed& seen) {
  int status = 0;
  if (seen.exited || waitpid(call.door, &status, WNOHANG) != call.door) return;
  seen.exited = true;
  seen.status = status;
  seen.exitMs = nowMs();
}

void runCall(Call& call, Observed& seen, const sigset_t& waitMask) {
  long long stopSentMs = 0;
  bool killed = false;
  while (!seen.exited) {
    reapDoor(call, seen);
    if (seen.exited) break;
    if (stopSignal != 0 && !seen.stopSent) {
      kill(call.door, SIGTERM);
      seen.stopSent = true;
      stopSentMs = nowMs();
    }
    if (seen.stopSent && !killed && nowMs() - stopSentMs > kStopGraceMs) {
      kill(call.door, SIGKILL);
      killed = true;
    }
    pollfd watch[3];
    nfds_t count = 0;
    if (call.callerInput && !seen.callerHungUp) watch[count++] = {0, POLLIN, 0};
    if (call.lineMaster >= 0 && !seen.lineDown) watch[count++] = {call.lineMaster, POLLIN, 0};
    if (call.consoleMaster >= 0) watch[count++] = {call.consoleMaster, POLLIN, 0};
    timespec tick{0, 200 * 1000 * 1000};
    int ready = ppoll(watch, count, seen.stopSent ? &tick : nullptr, &waitMask);
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (watch[i].revents == 0) continue;
      if (watch[i].fd == 0) {
        pumpKeys(call, seen);
      } else if (watch[i].fd == call.lineMaster) {
        pumpLine(call, seen);
      } else if (watch[i].fd == call.consoleMaster) {
        pumpConsole(call, seen);
      }
    }
  }
  // What the door wrote before it exited still waits in the ptys.
  if (call.lineMaster >= 0 && !seen.lineDown) pumpLine(call, seen);
  if (call.consoleMaster >= 0) pumpConsole(call, seen);
}

// The operator's messages as plain lines: the door's message printing has
// already made control bytes visible, but the copy also holds the chime and
// any screen copy's escape sequences, which a report must not replay.
std::string quoteMessages(const std::string& copy) {
  std::string text;
  for (size_t i = 0; i < copy.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(copy[i]);
    if (c == 0x1b) {
      if (i + 1 < copy.size() && copy[i + 1] == '[') {
        i += 2;
        while (i < copy.size() && !(copy[i] >= '@' && copy[i] <= '~')) ++i;
      }
      continue;
    }
    if (c == '\n' || c == '\t' || c >= 0x20) text.push_back(static_cast<char>(c));
  }
  std::string quoted;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(' ') != std::string::npos) quoted += "    " + line + "\n";
    start = end + 1;
  }
  return quoted;
}

std::string seconds(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
  return text;
}

// The ending first, as the door's exit status tells it (the line only adds
// detail); then what became of the line; then the door's exit.
std::string report(const Observed& seen) {
  std::string ending;
  bool quote = false;
  if (WIFSIGNALED(seen.status)) {
    ending = seen.stopSent ? "stopped: tolvane-call was told to stop, and so was the door"
                           : "killed: the door was ended by a signal";
  } else {
    switch (static_cast<RunOutcome>(WEXITSTATUS(seen.status))) {
      case RunOutcome::kLetThrough:
        ending = seen.lineUsed
                     ? "access: the door let the caller through"
                     : "pass: the door let the caller through without asking (a security level "
                       "below configuration line 2, or a local logon and line 3 starting with N)";
        break;
      case RunOutcome::kCouldNotRun:
        ending = "no check: the door could not serve the caller";
        quote = true;
        break;
      case RunOutcome::kRefused:
        ending = seen.lineUsed || seen.lineDown
                     ? "refused: the door dropped the line (a wrong password on every try, or no "
                       "right one within two minutes)"
                     : "refused: SFDOORS.DAT makes this a local run (line 5 is 0, or line 6 is "
                       "0), so the door waited for the operator's keyboard, which nobody types "
                       "on here";
        break;
      case RunOutcome::kHungUp:
        ending = seen.callerHungUp ? "carrier loss: you hung up, and the door saw it"
                                   : "carrier loss: the line went down under the door";
        break;
      case RunOutcome::kStartupError:
        ending = "start-up error: the door stopped before the caller saw anything";
        quote = true;
        break;
      default:
        ending = "unknown: the door gives no such status";
        quote = true;
        break;
    }
  }

  std::string text = "\ntolvane-call: " + ending + ".\n";
  if (quote)
    text += "tolvane-call: the operator's console read:\n" + quoteMessages(seen.operatorCopy);
  if (seen.callerHungUp) {
    text += "tolvane-call: you hung up the line.\n";
  } else if (seen.lineDown) {
    text += "tolvane-call: the door let go of the line " + seconds(seen.exitMs - seen.lineDownMs) +
            " s before it exited.\n";
  } else if (seen.lineUsed) {
    text += "tolvane-call: the line was still up when the door exited.\n";
  } else {
    text += "tolvane-call: the door never wrote to the line.\n";
  }
  if (WIFSIGNALED(seen.status)) {
    text += "tolvane-call: the door died of signal " + std::to_string(WTERMSIG(seen.status)) +
            " (" + strsignal(WTERMSIG(seen.status)) + ").\n";
  } else {
    text += "tolvane-call: the door exited with status " +
            std::to_string(WEXITSTATUS(seen.status)) + ".\n";
  }
  return text;
}

}  // namespace

// This program's own failure to start a call, apart from every status the
// door gives, which it passes on as its own.
constexpr int kCannotStart = 125;

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  // Asked for, the usage and the version are this program's output.
  if (options.help || options.version) {
    const std::string text =
        options.help ? kUsage : std::string("tolvane-call version ") + TOLVANE_VERSION + "\n";
    writeAll(1, text.data(), text.size());
    return 0;
  }
  if (!options.error.empty()) {
    say("tolvane-call: " + options.error + "\n\n" + kUsage);
    return kCannotStart;
  }
  std::string door = options.door.empty() ? findDoor(argv[0]) : options.door;
  if (door.empty()) {
    say("tolvane-call: no tolvane beside this program or on PATH; name it with --door\n");
    return kCannotStart;
  }

  std::string dir = ".";
  std::string configName;
  if (!options.config.empty()) {
    dir = directoryOf(options.config);
    size_t slash = options.config.rfind('/');
    configName = slash == std::string::npos ? options.config : options.config.substr(slash + 1);
    if (configName.empty()) {
      say("tolvane-call: " + options.config + " names a directory, not a configuration file\n");
      return kCannotStart;
    }
  }
  char* resolved = realpath(dir.c_str(), nullptr);
  if (resolved == nullptr) {
    say("tolvane-call: cannot find the directory " + dir + ": " + std::strerror(errno) + "\n");
    return kCannotStart;
  }
  dir = resolved;
  std::free(resolved);

  Call call;
  call.cp437Glyphs = isatty(1) && localeIsUtf8();
  call.operatorOut =
      open(options.operatorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0644);
  if (call.operatorOut < 0) {
    say("tolvane-call: cannot write the operator's copy to " + options.operatorPath + ": " +
        std::strerror(errno) + "\n");
    return kCannotStart;
  }
  fcntl(call.operatorOut, F_SETFL, fcntl(call.operatorOut, F_GETFL) | O_NONBLOCK);

  char linePath[256];
  winsize lineSize{};
  lineSize.ws_row = 25;
  lineSize.ws_col = 80;
  ioctl(0, TIOCGWINSZ, &lineSize);
  winsize size = consoleSize(call.operatorOut);
  int consoleSlave = -1;
  if (openpty(&call.lineMaster, &call.lineSlave, linePath, nullptr, &lineSize) != 0 ||
      openpty(&call.consoleMaster, &consoleSlave, nullptr, nullptr, &size) != 0) {
    say(std::string("tolvane-call: cannot open a pseudo-terminal: ") + std::strerror(errno) + "\n");
    return kCannotStart;
  }
  // A modem line carries bytes untouched from the first one: the pty's
  // default line discipline would echo and translate keys typed before the
  // door puts the line in its own modes.
  termios raw{};
  tcgetattr(call.lineSlave, &raw);
  cfmakeraw(&raw);
  tcsetattr(call.lineSlave, TCSANOW, &raw);
  for (int fd : {call.lineMaster, call.consoleMaster}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  // The signals that end this program, and the door's exit, are only taken
  // inside the wait, so every one of them is handled with the terminal in a
  // known state.
  sigset_t handled;
  sigset_t originalMask;
  sigemptyset(&handled);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&handled, number);
  sigprocmask(SIG_BLOCK, &handled, &originalMask);
  sigset_t waitMask = originalMask;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigdelset(&waitMask, number);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
    sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  say("tolvane-call: calling " + door + (configName.empty() ? "" : " " + configName) + " in " +
      dir + "\ntolvane-call: the operator's copy goes to " + options.operatorPath +
      "; Ctrl-] q hangs up.\n");

  Observed seen;
  call.door = fork();
  if (call.door < 0) {
    say(std::string("tolvane-call: cannot start the door: ") + std::strerror(errno) + "\n");
    return kCannotStart;
  }
  if (call.door == 0) execDoor(door, dir, configName, linePath, consoleSlave, originalMask);
  closeFd(consoleSlave);

  if (isatty(0) && tcgetattr(0, &callerModes) == 0) {
    callerModesSaved = true;
    termios modes = callerModes;
    cfmakeraw(&modes);
    tcsetattr(0, TCSANOW, &modes);
  }

  runCall(call, seen, waitMask);

  restoreCallerTerminal();
  closeFd(call.lineMaster);
  closeFd(call.lineSlave);
  closeFd(call.consoleMaster);
  closeFd(call.operatorOut);
  say(report(seen));

  if (stopSignal != 0) {
    // Told to stop, this program dies of the same signal, as the door does.
    signal(stopSignal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, stopSignal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(stopSignal);
  }
  if (WIFSIGNALED(seen.status)) return 128 + WTERMSIG(seen.status);
  return WEXITSTATUS(seen.status);
}
