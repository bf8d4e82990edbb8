// The operator's console on POSIX: the keyboard is standard input and the
// screen standard output; when the caller's line is on descriptor 0 or 1
// there is no keyboard and the screen is where consoleOutputFor() says
// (standard error, nowhere, or a file), never the caller's side.
//  - A terminal keyboard is in raw mode for the run: no echo, no line
//    editing, and no signals from keys, so Ctrl-C reaches the door as
//    character 3 as on the PC and the operator cannot kill the gate by
//    accident (a BBS would take a killed gate's caller as let through).
//  - A terminal that has the door in a background process group (started
//    with & from a shell) is left as it is and not read: the door runs with
//    no keyboard, says so once, and serves its caller as usual.
//  - One terminal, one gate at its keyboard: a gate takes a lock on the
//    terminal before it changes its modes, and a gate that finds it taken
//    (two nodes of a host that gives every door its own terminal) runs with
//    no keyboard and leaves the modes alone. Otherwise the second gate
//    would save the first one's raw modes as the terminal's own and put
//    them back last, leaving the terminal raw whichever ended first.
//  - Output is gathered by the rule of outputGathering(); a terminal that
//    takes nothing (stopped, or scrolled back in a multiplexer) is given a
//    bounded time and then passed over, so it can never hold the caller.
#include "console/posix/console_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/wipe.h"
#include "console/console.h"
#include "console/console_target.h"
#include "console/cp437.h"
#include "console/key_decoder.h"
#include "console/posix/locale_posix.h"
#include "console/screen_printer.h"
#include "line/posix/line_posix.h"
#include "platform/posix/posix_platform.h"

namespace {

// A lone ESC is told from the first byte of a key's sequence by this much
// silence behind it; terminals send a whole sequence in one go.
constexpr int64_t kEscWaitNs = 50 * 1000000LL;
// A terminal that takes no byte for this long is passed over until it takes
// one again; what it missed meanwhile is kept up to kMaxPending bytes.
constexpr int64_t kStallNs = 2000 * 1000000LL;
constexpr size_t kMaxPending = 64 * 1024;
constexpr size_t kWriteChunk = 16 * 1024;
// The keyboard is read on while fewer keys than this wait unread, so that a
// key that goes down is seen even behind one that waits (a pause of the
// hang-up ends on it); beyond that the terminal holds what comes.
constexpr size_t kKeysHeld = 16;

struct Console {
  bool started = false;
  bool stdioLine = false;  // what the console was set up for

  int inFd = -1;  // the keyboard, -1 when there is none
  bool inTerminal = false;
  bool background = false;  // the keyboard's terminal has another group in front
  bool inEnded = false;
  bool rawSet = false;
  // The terminal opened once more, to hold its lock for the run; -1 when
  // none is held.
  int lockFd = -1;
  bool taken = false;  // another gate holds the keyboard's terminal
  termios saved{};
  KeyDecoder decoder;
  int64_t lastByteNs = 0;

  int outFd = 1;
  bool ownsOutFd = false;  // a file TOLVANE_CONSOLE named, opened here
  // The same screen through a descriptor of the door's own, non-blocking for
  // the run; -1 when it cannot be had (the shared one is then made
  // non-blocking only for the length of each flush).
  int ownOutFd = -1;
  bool outTerminal = false;
  bool outRegular = false;  // a regular file, which never blocks
  bool outUtf8 = false;
  bool outGone = false;
  bool stalled = false;
  bool flushing = false;
  // While a flush has made a blocking descriptor non-blocking: its flags
  // as found, to put back (also from a signal's exit path).
  int borrowedFlags = -1;
  ScreenPrinter printer;
  std::string pending;
};

Console con;

// The same terminal or pipe as `fd` (whose status is `info`) in an open
// file description of the door's own, non-blocking; -1 when it cannot be
// had. A pseudo-terminal is opened by its name under /dev/pts, which costs
// a start a good deal less than the look-up of /proc/self/fd it stands in
// for, and is taken only when it is the very device `fd` is.
int openAgain(int fd, const struct stat& info) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
#ifdef __linux__
  // Unix98 pseudo-terminals: majors 136 to 143, 256 minors each.
  const unsigned kind = major(info.st_rdev);
  if (S_ISCHR(info.st_mode) && kind >= 136 && kind <= 143) {
    const std::string name = "/dev/pts/" + std::to_string((kind - 136) * 256 + minor(info.st_rdev));
    const int again = open(name.c_str(), kFlags);
    struct stat check {};
    if (again >= 0 && fstat(again, &check) == 0 && check.st_rdev == info.st_rdev) return again;
    if (again >= 0) close(again);
  }
#endif
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return open(self.c_str(), kFlags);
}

// tcsetattr from a background process group would stop the door (were
// SIGTTOU not ignored for the run as well).
int setModes(int fd, const termios& modes) {
  sigset_t block;
  sigset_t previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  const int result = tcsetattr(fd, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

termios rawKeyboard(const termios& found) {
  termios t = found;
  t.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // CR stays CR (Enter is 13 on the PC); Ctrl-S and Ctrl-Q are keys, not
  // flow control; a break is not an interrupt. Output processing is left as
  // found: the same terminal is often the screen too.
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

void readWidth() {
  winsize size{};
  int width = 0;
  if (ioctl(con.outFd, TIOCGWINSZ, &size) == 0) width = size.ws_col;
  setPrinterWidth(con.printer, width);
}

void ensureStarted() {
  if (!con.started) startConsole();
}

int writeFd() { return con.ownOutFd >= 0 ? con.ownOutFd : con.outFd; }

void restoreOutputFlags() {
  if (con.borrowedFlags < 0) return;
  fcntl(con.outFd, F_SETFL, con.borrowedFlags);
  con.borrowedFlags = -1;
}

// Writes what the terminal takes; waits for room only up to the stall time,
// and not at all while the terminal is known to take nothing.
void writePending() {
  size_t done = 0;
  int64_t progressAt = monotonicNanoseconds();
  while (done < con.pending.size()) {
    const size_t size = std::min(con.pending.size() - done, kWriteChunk);
    const ssize_t n = write(writeFd(), con.pending.data() + done, size);
    if (n > 0) {
      done += static_cast<size_t>(n);
      con.stalled = false;
      progressAt = monotonicNanoseconds();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (con.stalled) break;
      const int64_t left = kStallNs - (monotonicNanoseconds() - progressAt);
      if (left <= 0) {
        con.stalled = true;
        break;
      }
      pollfd watch{writeFd(), POLLOUT, 0};
      if (pollUnlessSignalled(&watch, 1, left, false) < 0 && errno == EINTR) {
        actOnTerminatingSignal();
        break;
      }
      if (watch.revents & (POLLERR | POLLNVAL)) {
        con.outGone = true;
        done = con.pending.size();
      }
      continue;
    }
    // The screen has gone (a hung-up terminal, a closed pipe): nothing
    // more can be shown, and the door carries on for the caller's sake.
    con.outGone = true;
    done = con.pending.size();
  }
  con.pending.erase(0, done);
  if (con.pending.size() > kMaxPending) con.pending.clear();
}

// Pulls what the keyboard has sent into the decoder, without waiting.
void pullKeys() {
  ensureStarted();
  if (con.inFd >= 0 && !con.inEnded && con.decoder.keys.size() < kKeysHeld) {
    pollfd watch{con.inFd, POLLIN, 0};
    if (poll(&watch, 1, 0) > 0) {
      unsigned char buffer[256];
      const ssize_t n = (watch.revents & POLLNVAL) ? 0 : read(con.inFd, buffer, sizeof buffer);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) feedKeyByte(con.decoder, buffer[i]);
        wipeBytes(buffer, static_cast<size_t>(n));
        con.lastByteNs = monotonicNanoseconds();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        // End of input, or a terminal that hung up: no more keys.
        con.inEnded = true;
        keyTimeout(con.decoder);
      }
    }
  }
  if (consoleTimeoutMs() == 0) keyTimeout(con.decoder);
}

void finishOutput() {
  if (!outputGathering() || con.pending.size() >= kWriteChunk) flushConsole();
}

// The two sides get their bytes in the order the door wrote them: what the
// caller's line still holds goes first.
void beginOutput() {
  ensureStarted();
  flushLine();
}

// The lock is an flock on the terminal's own device node, through a
// description of the door's own (descriptors the host handed every door
// share one description, and with it one lock). Only a process that may
// open the terminal can hold it, so no other user can keep a gate from its
// keyboard, and it goes with the process however the process ends. False
// when another gate holds it; a terminal that cannot be opened again is
// taken as not locked, as it was before gates looked.
bool lockTerminal(int fd) {
  char path[256];
  if (ttyname_r(fd, path, sizeof path) != 0) return true;
  const int lock = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (lock < 0) return true;
  struct stat opened {};
  struct stat given {};
  if (fstat(lock, &opened) != 0 || fstat(fd, &given) != 0 || opened.st_rdev != given.st_rdev) {
    close(lock);
    return true;
  }
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(lock);
    return !held;
  }
  con.lockFd = lock;
  return true;
}

// Standard error is the caller's own terminal (or pipe, or socket) when it
// is the same device as standard input or output.
bool stderrIsTheLine() {
  struct stat err {};
  if (fstat(2, &err) != 0) return false;
  for (int fd : {0, 1}) {
    struct stat other {};
    if (fstat(fd, &other) != 0) continue;
    if (S_ISCHR(err.st_mode) && S_ISCHR(other.st_mode) && err.st_rdev == other.st_rdev) return true;
    if (err.st_dev == other.st_dev && err.st_ino == other.st_ino) return true;
  }
  return false;
}

}  // namespace

void startConsole() {
  if (con.started) return;
  con.started = true;
  const bool stdioLine = lineTakesStdio();
  con.stdioLine = stdioLine;
  con.inFd = stdioLine ? -1 : 0;
  std::string path;
  switch (consoleOutputFor(stdioLine, stdioLine && stderrIsTheLine(), &path)) {
    case ConsoleOutput::kStandardOutput:
      con.outFd = 1;
      break;
    case ConsoleOutput::kStandardError:
      con.outFd = 2;
      break;
    case ConsoleOutput::kNowhere:
      con.outFd = -1;
      break;
    case ConsoleOutput::kFile: {
      // A file that cannot be opened, or is refused as one a neighbour
      // could have planted (openOwnFile), shows nothing: there is nowhere
      // else the console may write without reaching the caller.
      std::string refused;
      con.outFd = openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, &refused);
      con.ownsOutFd = con.outFd >= 0;
      break;
    }
  }
  if (con.inFd >= 0 && fcntl(con.inFd, F_GETFL) < 0) con.inFd = -1;
  // Only the controlling terminal has a foreground group (tcgetpgrp fails
  // on any other), and only its background groups are stopped by it.
  if (con.inFd >= 0 && isatty(con.inFd)) {
    const pid_t front = tcgetpgrp(con.inFd);
    if (front > 0 && front != getpgrp()) {
      con.background = true;
      con.inFd = -1;
    }
  }
  if (con.outFd < 0 || fcntl(con.outFd, F_GETFL) < 0) con.outGone = true;

  con.outTerminal = !con.outGone && isatty(con.outFd);
  struct stat info {};
  con.outRegular = fstat(con.outFd, &info) == 0 && S_ISREG(info.st_mode);
  con.outUtf8 = con.outTerminal && localeIsUtf8();
  // A terminal or pipe opened again is a description of the door's own, so
  // making it non-blocking leaves the one the BBS or the shell holds alone
  // (a regular file opened again would write from its start).
  if (!con.outGone && !con.outRegular) con.ownOutFd = openAgain(con.outFd, info);
  con.printer.output = !con.outTerminal ? kPlainText : con.outUtf8 ? kTerminalUtf8 : kTerminalAscii;

  if (con.inFd >= 0 && isatty(con.inFd) && !lockTerminal(con.inFd)) {
    con.taken = true;
    con.inFd = -1;
  }
  if (con.inFd >= 0 && isatty(con.inFd) && tcgetattr(con.inFd, &con.saved) == 0) {
    con.inTerminal = true;
    const cc_t erase = con.saved.c_cc[VERASE];
    con.decoder.erase = erase == _POSIX_VDISABLE ? 0 : erase;
    con.rawSet = setModes(con.inFd, rawKeyboard(con.saved)) == 0;
  } else {
    con.decoder.sequences = false;
  }

  if (con.outTerminal) {
    termios out{};
    if (tcgetattr(con.outFd, &out) == 0)
      con.printer.lineFeedReturns = (out.c_oflag & OPOST) && (out.c_oflag & ONLCR);
    readWidth();
  }
  if (con.background) printLine("The console is in the background: no local keyboard this run");
  if (con.taken) printLine("The console is another gate's: no local keyboard this run");
}

void restoreConsole() {
  restoreOutputFlags();
  if (con.rawSet) {
    setModes(con.inFd, con.saved);
    con.rawSet = false;
  }
}

void retargetConsole() {
  if (!con.started || con.stdioLine == lineTakesStdio()) return;
  flushConsole();
  restoreConsole();
  if (con.ownOutFd >= 0) close(con.ownOutFd);
  if (con.ownsOutFd) close(con.outFd);
  // Let go, or the lock taken again below would find this one in its way.
  if (con.lockFd >= 0) close(con.lockFd);
  con = Console{};
  startConsole();
}

int consoleInputFd() { return con.inFd >= 0 && !con.inEnded ? con.inFd : -1; }

bool consoleHasBuffered() { return !con.decoder.keys.empty() || consoleTimeoutMs() == 0; }

int consoleTimeoutMs() {
  if (!keySequencePending(con.decoder)) return -1;
  if (con.inEnded) return 0;
  const int64_t left = con.lastByteNs + kEscWaitNs - monotonicNanoseconds();
  return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

int consoleOutputFd() {
  ensureStarted();
  return con.outGone ? -1 : con.outFd;
}

void flushConsole() {
  if (con.pending.empty() || con.flushing) return;
  if (con.outGone) {
    con.pending.clear();
    return;
  }
  con.flushing = true;
  // Without a descriptor of its own, the one shared with the BBS or the
  // shell is made non-blocking only for the length of this flush.
  const int flags = con.outRegular || con.ownOutFd >= 0 ? -1 : fcntl(con.outFd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) {
    con.borrowedFlags = flags;
    fcntl(con.outFd, F_SETFL, flags | O_NONBLOCK);
  }
  writePending();
  restoreOutputFlags();
  con.flushing = false;
}

void printText(const std::string& text) {
  beginOutput();
  if (con.outTerminal) readWidth();
  printItem(con.printer, text, con.pending);
  finishOutput();
}

void printLine(const std::string& text) {
  beginOutput();
  if (con.outTerminal) readWidth();
  printItem(con.printer, text, con.pending);
  printLineEnd(con.printer, con.pending);
  finishOutput();
}

void writeText(const std::string& bytes) {
  beginOutput();
  con.pending += screenCopyBytes(bytes, con.outUtf8);
  if (con.outTerminal) followScreenCopy(con.printer, bytes);
  finishOutput();
}

std::string pollKey() {
  pullKeys();
  return takeKey(con.decoder);
}

size_t keysWaiting() {
  pullKeys();
  return con.decoder.keys.size();
}

bool consoleRedirected() {
  ensureStarted();
  return !(con.inTerminal && con.outTerminal);
}

bool consoleHasKeyboard() {
  ensureStarted();
  return con.inTerminal;
}
