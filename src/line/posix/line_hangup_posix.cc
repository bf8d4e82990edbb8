// The end of the POSIX line: DTR, the door hanging up, the line put back as
// found and closed.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "line/line_protocol.h"
#include "line/posix/line_posix.h"
#include "line/serial_device.h"
#include "platform/posix/posix_platform.h"

namespace {

// The first DTR drop on a line without modem lines: the caller's end must see
// the line go, so the descriptors are given up (a socket is shut down, which
// reaches the peer even while the BBS holds copies). Descriptors 0 and 1 are
// pointed at /dev/null rather than closed, so that no file the door opens
// later takes their numbers.
void dropForGood() {
  putTermiosBack();
  if (line.kind == LineKind::kSocket) shutdown(line.in, SHUT_RDWR);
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

}  // namespace

void deviceSetDtr(bool raised) {
  if (!line.open) return;
  // What was sent goes out before the line changes.
  flushLine();
  if (line.tty.modem) {
    setModemDtr(raised);
    return;
  }
  if (!raised && !line.droppedForGood) dropForGood();
}

void deviceShutDown() {
  if (!line.open || line.kind != LineKind::kSocket || line.droppedForGood) return;
  shutdown(line.in, SHUT_RDWR);
  line.dead = true;
}

void deviceClose() {
  if (!line.open) return;
  flushLine();
  if (line.protocol.telnet) sendTelnetAnswers();
  drainModemOutput();
  restoreLine();
  if (line.own && !line.droppedForGood) close(line.in);
  stopLineProtocol(line.protocol);
  line = Line{};
}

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
  putTtyBack();
}
