// The caller's line on POSIX. COMn is whatever TOLVANE_COMn names (default
// /dev/ttyS0 to /dev/ttyS3): a device path, "stdio" (descriptor 0 in, 1 out),
// "fd:N" (an inherited descriptor, raw bytes; a socket plain, with telnet
// commands that arrive dropped), "telnet:N" (an inherited socket carrying
// telnet) or "tcp:HOST:PORT" (a connection the door makes, plain like an
// inherited socket). Two kinds of line come out of that:
//  - a modem line (a tty whose modem lines answer TIOCMGET): carrier is DCD,
//    DTR is the real DTR;
//  - any other stream (pty, socket, pipe): carrier is the stream itself, lost
//    when it hangs up, ends, or fails; the first DTR drop hangs it up for good.
// What the door sends is gathered by the rule of outputGathering(), and
// drains as a UART's transmit queue would.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/serial_device.h"
#include "terminal/line_name.h"
#include "terminal/receive_queue.h"
#include "terminal/telnet_line.h"
#include "terminal/ticks.h"
#include "terminal/wipe.h"

namespace {

struct Line {
  bool open = false;
  int in = -1;
  int out = -1;
  std::string path;     // the modem device, to reach it again after a hang-up
  bool ownFd = false;   // opened here: closed here, non-blocking for the run
  bool socket = false;  // send/recv with per-call flags
  // An inherited descriptor other than a socket: its open file description
  // is shared with the BBS (and in stdio mode often with standard error), so
  // it is made non-blocking only for the length of each call.
  bool borrowFlags = false;
  int inFlags = 0;
  int outFlags = 0;
  bool stdio = false;
  bool telnet = false;  // the telnet layer is on, in `telnetMode`
  TelnetMode telnetMode = TelnetMode::kNegotiating;
  bool modem = false;
  // The line is gone: hung up, ended, failed, or dropped by the door.
  bool dead = false;
  bool droppedForGood = false;
  bool clocalForHangup = false;
  bool haveTermios = false;
  bool termiosPutBack = false;
  termios found{};
  int foundModemLines = 0;
  // While a call has made a borrowed descriptor non-blocking: which one
  // and its flags as found, to put back (also from a fault's handler).
  int borrowedFd = -1;
  int borrowedFlags = 0;
  ReceiveQueue received;
  // Bytes handed to the line but not yet to the system (telnet-encoded),
  // and the tick by which the line must have taken them.
  std::string outgoing;
  size_t outgoingSent = 0;  // how much of `outgoing` the system has taken
  size_t triedAt = 0;       // `outgoing`'s size at the last hand-over
  int64_t outgoingDeadline = 0;
  bool handingOver = false;  // inside writeOutgoing, which reads the clock
};

Line line;

constexpr size_t kChunk = 64 * 1024;
// While a screen is copied, gathered bytes are offered to the line each time
// this many more have gathered, without waiting for it, so the line drains
// while the door reads on; the door waits for the line only once more than
// the high mark waits, and then until the low mark is reached.
constexpr size_t kOfferBytes = 8 * 1024;
constexpr size_t kHighMark = 128 * 1024;
constexpr size_t kLowMark = 64 * 1024;
// Longest sleep in one write wait on a modem line, whose carrier is looked at
// between waits.
constexpr int kModemPollMs = 100;

// COM1 to COM4 are the first four serial ports; higher ports exist only when
// their variable names them.
bool lineNameFor(int port, LineName* name, std::string* reason) {
  const std::string device = port >= 1 && port <= 4 ? "/dev/ttyS" + std::to_string(port - 1) : "";
  return lineNameFor(port, device, 9, "descriptor", name, reason);
}

bool takesStdio(const LineName& name) {
  return name.mapping == LineMapping::kStdio ||
         ((name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kTelnet) &&
          name.number <= 1);
}

// Raw bytes both ways, keeping speed, character size, parity and stop bits
// as the BBS set them. XON/XOFF goes too: 0x11 and 0x13 are a caller's keys
// and bytes of a screen, and flow control is RTS/CTS.
termios rawModeFrom(const termios& found, bool modem) {
  termios t = found;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
#ifdef IUCLC
  t.c_iflag &= ~IUCLC;
#endif
#ifdef IMAXBEL
  t.c_iflag &= ~IMAXBEL;
#endif
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  if (modem) {
    // CLOCAL off makes a carrier drop hang the descriptor up, which wakes
    // any wait at once; HUPCL off keeps DTR as the door last set it.
    t.c_cflag |= CRTSCTS;
    t.c_cflag &= ~(HUPCL | CLOCAL);
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// A borrowed descriptor is non-blocking only inside one call.
struct NonBlocking {
  int fd;
  int flags;
  bool set;
  NonBlocking(int descriptor, int savedFlags, bool borrow)
      : fd(descriptor), flags(savedFlags), set(borrow && !(savedFlags & O_NONBLOCK)) {
    if (!set) return;
    line.borrowedFlags = flags;
    line.borrowedFd = fd;
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (!set) return;
    int saved = errno;
    fcntl(fd, F_SETFL, flags);
    line.borrowedFd = -1;
    errno = saved;
  }
};

ssize_t readSome(char* buffer, size_t size) {
  if (line.socket) return recv(line.in, buffer, size, MSG_DONTWAIT);
  NonBlocking guard(line.in, line.inFlags, line.borrowFlags);
  return read(line.in, buffer, size);
}

ssize_t writeSome(const char* bytes, size_t size) {
  if (line.socket) return send(line.out, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  NonBlocking guard(line.out, line.outFlags, line.borrowFlags);
  return write(line.out, bytes, size);
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Telnet answers go out when they can, never waiting: a client that reads
// nothing gets them ahead of the next screen bytes.
void flushTelnetNow() {
  std::string& pending = telnetOutgoing();
  while (!pending.empty() && !line.dead) {
    ssize_t n = writeSome(pending.data(), pending.size());
    if (n > 0) {
      pending.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || !wouldBlock(errno)) line.dead = true;
      return;
    }
  }
}

// Hands gathered bytes to the system until no more than `leave` wait; with
// `wait` false, only what the line takes at once. Gives up, dropping what is
// left, on carrier loss or when the line takes nothing until tick
// `deadline`.
DeviceWriteResult writeOutgoing(int64_t deadline, size_t leave = 0, bool wait = true);

// Moves what the line has already received into the door's queue, without
// waiting. A read of end of file or a read error means the caller is gone.
void pullAvailable() {
  if (!line.open || line.dead) return;
  static char buffer[kChunk];
  // Bounded, so a caller who floods the line cannot hold the door here.
  for (int reads = 0; reads < 16; ++reads) {
    ssize_t n = readSome(buffer, sizeof buffer);
    if (n > 0) {
      if (line.telnet) {
        // One buffer for the decoded bytes, kept for the run: a caller who
        // floods the line costs no allocation per read.
        static std::string data;
        telnetReceive(buffer, static_cast<size_t>(n), &data);
        line.received.add(data);
        wipeBytes(data.data(), data.size());
        data.clear();
      } else {
        line.received.add(buffer, static_cast<size_t>(n));
      }
      wipeBytes(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      actOnTerminatingSignal();
      continue;
    }
    if (n == 0 || !wouldBlock(errno)) line.dead = true;
    break;
  }
  if (line.telnet) flushTelnetNow();
}

bool setTermios(int fd, const termios& t) { return tcsetattr(fd, TCSANOW, &t) == 0; }

// Puts the line's terminal modes back as found. A modem line that the
// kernel hung up (carrier lost with CLOCAL off) no longer takes settings on
// its descriptor, so the device is reached again by its path.
void putTermiosBack() {
  if (!line.haveTermios || line.termiosPutBack || line.in < 0) return;
  line.termiosPutBack = true;
  if (setTermios(line.in, line.found)) return;
  if (line.path.empty()) return;
  int fd = open(line.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  setTermios(fd, line.found);
  close(fd);
}

// The first DTR drop on a line without modem lines: the caller's end must see
// the line go, so the descriptors are given up (a socket is shut down, which
// reaches the peer even while the BBS holds copies). Descriptors 0 and 1 are
// pointed at /dev/null rather than closed, so that no file the door opens
// later takes their numbers.
void dropForGood() {
  putTermiosBack();
  if (line.socket) shutdown(line.in, SHUT_RDWR);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto release = [null](int fd) {
    if (fd <= 1 && null >= 0) {
      dup2(null, fd);
    } else {
      close(fd);
    }
  };
  release(line.in);
  if (line.out != line.in) release(line.out);
  if (null >= 0) close(null);
  line.dead = true;
  line.droppedForGood = true;
}

// On a modem line, waits (bounded) for the kernel to send what it still
// holds, so the end of the last screen does not go out under the BBS's
// restored modes. Gives up once the queue stops shrinking.
void drainModemOutput() {
  if (!line.modem || line.dead) return;
  int last = -1;
  int64_t progressAt = clockTick();
  for (;;) {
    int queued = 0;
    if (ioctl(line.out, TIOCOUTQ, &queued) < 0 || queued <= 0) return;
    int64_t now = clockTick();
    if (last < 0 || queued < last) {
      last = queued;
      progressAt = now;
    } else if (now - progressAt > secondsToTicks(2)) {
      return;
    }
    int status = 0;
    if (ioctl(line.in, TIOCMGET, &status) < 0 || !(status & TIOCM_CD)) return;
    if (pollUnlessSignalled(nullptr, 0, 20 * 1000000, false) < 0 && errno == EINTR)
      actOnTerminatingSignal();
  }
}

// The device behind an inherited modem line, so that its modes can be put
// back even after the kernel has hung the inherited descriptor up.
std::string devicePathOf(int fd) {
  char target[256];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  std::string path(target, static_cast<size_t>(n));
  return path.rfind("/dev/", 0) == 0 ? path : "";
}

bool fail(std::string* reason, const std::string& what, const std::string& why) {
  *reason = what + ": " + why;
  return false;
}

bool isReadable(int flags) {
  return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR;
}
bool isWritable(int flags) {
  return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

bool deviceOpen(int port, std::string* reason) {
  if (line.open) deviceClose();
  line = Line{};
  LineName name;
  if (!lineNameFor(port, &name, reason)) return false;
  std::string what = describeLine(port, name);

  switch (name.mapping) {
    case LineMapping::kPath: {
      int fd = open(name.text.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return fail(reason, what, std::strerror(errno));
      line.in = line.out = fd;
      line.path = name.text;
      line.ownFd = true;
      break;
    }
    case LineMapping::kStdio:
      line.in = 0;
      line.out = 1;
      line.stdio = true;
      break;
    case LineMapping::kNumbered:
    case LineMapping::kTelnet:
      line.in = line.out = static_cast<int>(name.number);
      line.telnet = name.mapping == LineMapping::kTelnet;
      break;
    case LineMapping::kTcp: {
      // The host listens and the door connects: the connection is the
      // door's own, plain bytes both ways, and shutting it down hangs up.
      std::string why;
      const int fd = connectTcp(name.host, name.number, &why);
      if (fd < 0) return fail(reason, what, why);
      line.in = line.out = fd;
      line.ownFd = true;
      break;
    }
  }

  line.inFlags = fcntl(line.in, F_GETFL);
  if (line.inFlags < 0) return fail(reason, what, std::strerror(errno));
  line.outFlags = line.out == line.in ? line.inFlags : fcntl(line.out, F_GETFL);
  if (line.outFlags < 0) return fail(reason, what, std::strerror(errno));
  struct stat info {};
  line.socket = fstat(line.in, &info) == 0 && S_ISSOCK(info.st_mode) && line.in == line.out;
  line.borrowFlags = !line.ownFd && !line.socket;
  // A host that names a socket in its door information file and hands over
  // something else has lost its caller's connection: nothing to talk to.
  if (name.socketOnly && !line.socket) return fail(reason, what, "not a socket");
  if (!isReadable(line.inFlags)) return fail(reason, what, "not open for reading");
  if (!isWritable(line.outFlags)) return fail(reason, what, "not open for writing");
  // A socket handed over as plain bytes comes from a host that speaks
  // telnet with the caller itself: what the door sends goes unchanged, and
  // a command that still arrives is dropped rather than taken for keys.
  if (line.socket &&
      (name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kTcp)) {
    line.telnet = true;
    line.telnetMode = TelnetMode::kPlain;
  }
  // Writes to a pipe whose reader went away must fail with EPIPE, not kill
  // the door before it can put the terminals back.
  if (!line.socket) {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  }

  if (isatty(line.in) && tcgetattr(line.in, &line.found) == 0) {
    line.haveTermios = true;
    line.modem = ioctl(line.in, TIOCMGET, &line.foundModemLines) == 0;
    if (line.modem && line.path.empty()) line.path = devicePathOf(line.in);
    if (!setTermios(line.in, rawModeFrom(line.found, line.modem))) {
      int error = errno;
      if (line.ownFd) close(line.in);
      line = Line{};
      return fail(reason, what, std::strerror(error));
    }
    if (line.modem) {
      int raise = TIOCM_DTR | TIOCM_RTS;
      ioctl(line.in, TIOCMBIS, &raise);
    }
  }

  line.open = true;
  if (line.telnet) {
    telnetStart(line.telnetMode);
    flushTelnetNow();
  }
  return true;
}

bool deviceCarrier() {
  if (!line.open || line.dead) return false;
  if (line.stdio && hangupSignalled()) return false;
  if (line.modem) {
    int status = 0;
    if (ioctl(line.in, TIOCMGET, &status) < 0) {
      line.dead = true;
      return false;
    }
    return (status & TIOCM_CD) != 0;
  }
  // A descriptor of the door's own, or a socket, can be read without
  // waiting: the read is the look, and takes what came in one go.
  if (!line.borrowFlags && line.out == line.in) {
    pullAvailable();
    return !line.dead;
  }
  pollfd watch[2] = {{line.in, POLLIN, 0}, {line.out, 0, 0}};
  nfds_t count = line.out == line.in ? 1 : 2;
  if (poll(watch, count, 0) > 0) {
    // Bytes before a hang-up are read first; the end of file behind them is
    // what tells a closed line from a quiet one.
    if (watch[0].revents & POLLIN) {
      pullAvailable();
    } else if (watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      line.dead = true;
    }
    if (count == 2 && (watch[1].revents & (POLLHUP | POLLERR | POLLNVAL))) line.dead = true;
  }
  return !line.dead;
}

namespace {

DeviceWriteResult writeOutgoing(int64_t deadline, size_t leave, bool wait) {
  if (line.handingOver) return kWriteDone;
  line.handingOver = true;
  DeviceWriteResult result = kWriteDone;
  const std::string& data = line.outgoing;
  size_t& done = line.outgoingSent;
  while (data.size() - done > leave) {
    // A modem line's carrier is DCD, which a write does not report; any
    // other line that has gone fails the write itself (EIO, EPIPE), so it is
    // not read for a look before every write.
    const bool up = line.modem ? deviceCarrier() : !line.dead && !(line.stdio && hangupSignalled());
    if (!up) {
      result = kWriteCarrierLost;
      break;
    }
    size_t size = data.size() - done;
    ssize_t n = writeSome(data.data() + done, size < kChunk ? size : kChunk);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      actOnTerminatingSignal();
      continue;
    }
    if (n < 0 && wouldBlock(errno)) {
      if (!wait) break;
      int64_t now = clockTick();
      if (now >= deadline) {
        result = kWriteStalled;
        break;
      }
      // At most a second a wait: the line is looked at again anyway, and a
      // far deadline must not overflow the conversion.
      const int64_t second = secondsToTicks(1);
      int64_t ticks = deadline - now < second ? deadline - now : second;
      int64_t ms = ticksToNs(ticks) / 1000000 + 1;
      int cap = line.modem ? kModemPollMs : 1000;
      pollfd watch{line.out, POLLOUT, 0};
      int ready = pollUnlessSignalled(&watch, 1, (ms < cap ? ms : cap) * 1000000, false);
      if (ready < 0 && errno == EINTR) actOnTerminatingSignal();
      if (ready > 0 && !(watch.revents & POLLOUT) &&
          (watch.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        line.dead = true;
      }
      continue;
    }
    // EPIPE, EIO, ECONNRESET and the like: the caller's end is gone.
    line.dead = true;
    result = kWriteCarrierLost;
    break;
  }
  if (result != kWriteDone || done == data.size()) {
    line.outgoing.clear();
    done = 0;
  } else if (done >= kLowMark) {
    line.outgoing.erase(0, done);
    done = 0;
  }
  line.triedAt = line.outgoing.size();
  line.handingOver = false;
  return result;
}

}  // namespace

bool flushLine() {
  if (!line.open || line.outgoingSent == line.outgoing.size()) return true;
  return writeOutgoing(line.outgoingDeadline) != kWriteCarrierLost;
}

bool deviceInputWaiting() {
  if (!line.open) return false;
  if (!line.received.hasByte()) pullAvailable();
  return line.received.hasByte();
}

int deviceReadByte() { return line.received.takeByte(); }

void deviceDiscardInput() {
  if (!line.open) return;
  if (line.haveTermios && !line.dead) {
    tcflush(line.in, TCIFLUSH);
  } else {
    // A socket or pipe has no queue to flush: what it holds is read and
    // dropped, telnet negotiations in it still answered.
    pullAvailable();
  }
  line.received.clear();
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t deadline) {
  if (!line.open || line.dead) return kWriteCarrierLost;
  // The two sides get their bytes in the order the door wrote them: what
  // the console still holds goes first.
  flushConsole();
  if (line.telnet) {
    line.outgoing += telnetOutgoing();
    telnetOutgoing().clear();
    telnetEncode(bytes, &line.outgoing);
  } else {
    line.outgoing += bytes;
  }
  line.outgoingDeadline = deadline;
  if (!outputGathering()) return writeOutgoing(deadline);
  const size_t waiting = line.outgoing.size() - line.outgoingSent;
  if (waiting > kHighMark) return writeOutgoing(deadline, kLowMark);
  if (line.outgoing.size() - line.triedAt >= kOfferBytes) return writeOutgoing(deadline, 0, false);
  return kWriteDone;
}

void deviceSetDtr(bool raised) {
  if (!line.open) return;
  // What was sent goes out before the line changes.
  flushLine();
  if (line.modem) {
    if (!raised && !line.clocalForHangup && !line.dead) {
      // The carrier drop the door causes must not hang up its own
      // descriptor, or raising DTR afterwards and putting the port back
      // would find the descriptor dead.
      termios t{};
      if (tcgetattr(line.in, &t) == 0) {
        t.c_cflag |= CLOCAL;
        setTermios(line.in, t);
      }
      line.clocalForHangup = true;
    }
    int bits = TIOCM_DTR;
    ioctl(line.in, raised ? TIOCMBIS : TIOCMBIC, &bits);
    return;
  }
  if (!raised && !line.droppedForGood) dropForGood();
}

void deviceShutDown() {
  if (!line.open || !line.socket || line.droppedForGood) return;
  shutdown(line.in, SHUT_RDWR);
  line.dead = true;
}

void deviceClose() {
  if (!line.open) return;
  flushLine();
  if (line.telnet && !line.dead) flushTelnetNow();
  drainModemOutput();
  restoreLine();
  if (line.ownFd && !line.droppedForGood) close(line.in);
  if (line.telnet) telnetStop();
  line.received.clear();
  line = Line{};
}

int lineInputFd() { return line.open && !line.dead ? line.in : -1; }

bool lineIsDown() { return line.open && (line.dead || (line.stdio && hangupSignalled())); }

bool lineHasBuffered() { return line.open && line.received.hasByte(); }

bool lineNeedsCarrierPolling() { return line.open && line.modem && !line.dead; }

std::string lineDevicePath() { return line.open ? line.path : ""; }

void restoreLine() {
  if (!line.open) return;
  // On the way out after a signal: what the line takes at once still goes,
  // in the line's own modes; nothing is waited for.
  if (line.outgoingSent < line.outgoing.size() && !line.dead) writeOutgoing(0);
  restoreLineModes();
}

void restoreLineModes() {
  if (!line.open) return;
  if (line.borrowedFd >= 0) {
    fcntl(line.borrowedFd, F_SETFL, line.borrowedFlags);
    line.borrowedFd = -1;
  }
  putTermiosBack();
  // RTS goes back as found unless the kernel drove it (RTS/CTS was on);
  // DTR stays as the door last set it.
  if (line.modem && !line.dead && !(line.found.c_cflag & CRTSCTS) &&
      !(line.foundModemLines & TIOCM_RTS)) {
    int bits = TIOCM_RTS;
    ioctl(line.in, TIOCMBIC, &bits);
  }
}

bool lineTakesStdio() { return runLineTakesStdio(environ, lineNameFor, takesStdio); }
