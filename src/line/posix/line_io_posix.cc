// The POSIX line's reads and writes as its kind needs them, what arrives
// taken into the door's queue, and the carrier: DCD on a modem line, the
// stream itself on any other.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "line/line_protocol.h"
#include "line/posix/line_posix.h"
#include "line/serial_device.h"
#include "platform/posix/posix_platform.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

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

}  // namespace

ssize_t readSome(char* buffer, size_t size) {
  if (line.kind == LineKind::kSocket) return recv(line.in, buffer, size, MSG_DONTWAIT);
  NonBlocking guard(line.in, line.inFlags, line.kind == LineKind::kHandles);
  return read(line.in, buffer, size);
}

ssize_t writeSome(const char* bytes, size_t size) {
  if (line.kind == LineKind::kSocket)
    return send(line.out, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  NonBlocking guard(line.out, line.outFlags, line.kind == LineKind::kHandles);
  return write(line.out, bytes, size);
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int64_t sendNow(const char* bytes, size_t size) {
  for (;;) {
    const ssize_t n = writeSome(bytes, size);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && wouldBlock(errno) ? 0 : -1;
  }
}

void sendTelnetAnswers() {
  if (!line.dead && !flushTelnetNow(sendNow)) line.dead = true;
}

void pullAvailable() {
  if (!line.open || line.dead) return;
  static char buffer[kChunk];
  // Bounded, so a caller who floods the line cannot hold the door here.
  for (int reads = 0; reads < 16; ++reads) {
    const ssize_t n = readSome(buffer, sizeof buffer);
    if (n > 0) {
      takeReceived(line.protocol, buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      actOnTerminatingSignal();
      continue;
    }
    if (n == 0 || !wouldBlock(errno)) line.dead = true;
    break;
  }
  if (line.protocol.telnet) sendTelnetAnswers();
}

bool deviceCarrier() {
  if (!line.open || line.dead) return false;
  if (line.stdio && hangupSignalled()) return false;
  if (line.tty.modem) return modemCarrier();
  // A descriptor of the door's own, or a socket, can be read without
  // waiting: the read is the look, and takes what came in one go.
  if (line.kind != LineKind::kHandles && line.out == line.in) {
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

bool deviceInputWaiting() {
  if (!line.open) return false;
  if (!line.protocol.received.hasByte()) pullAvailable();
  return line.protocol.received.hasByte();
}

int deviceReadByte() { return line.protocol.received.takeByte(); }

void deviceDiscardInput() {
  if (!line.open) return;
  if (line.tty.have && !line.dead) {
    tcflush(line.in, TCIFLUSH);
  } else {
    // A socket or pipe has no queue to flush: what it holds is read and
    // dropped, telnet negotiations in it still answered.
    pullAvailable();
  }
  line.protocol.received.clear();
}

int lineInputFd() { return line.open && !line.dead ? line.in : -1; }

bool lineIsDown() { return line.open && (line.dead || (line.stdio && hangupSignalled())); }

bool lineHasBuffered() { return line.open && line.protocol.received.hasByte(); }

bool lineNeedsCarrierPolling() { return line.open && line.tty.modem && !line.dead; }
