// The POSIX line on a terminal: raw modes while the door has it, its modes
// put back as found, and on a modem line (a tty whose modem lines answer
// TIOCMGET) carrier as DCD and DTR as the real DTR.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/ticks.h"
#include "line/posix/line_posix.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"

namespace {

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

bool setTermios(int fd, const termios& t) { return tcsetattr(fd, TCSANOW, &t) == 0; }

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

}  // namespace

bool takeTty(const std::string& what, std::string* reason) {
  LineTty& tty = line.tty;
  if (tcgetattr(line.in, &tty.found) != 0) return true;
  tty.have = true;
  tty.modem = ioctl(line.in, TIOCMGET, &tty.foundModemLines) == 0;
  if (tty.modem && tty.path.empty()) tty.path = devicePathOf(line.in);
  if (!setTermios(line.in, rawModeFrom(tty.found, tty.modem))) {
    *reason = what + ": " + std::strerror(errno);
    return false;
  }
  if (tty.modem) {
    int raise = TIOCM_DTR | TIOCM_RTS;
    ioctl(line.in, TIOCMBIS, &raise);
  }
  return true;
}

bool modemCarrier() {
  int status = 0;
  if (ioctl(line.in, TIOCMGET, &status) < 0) {
    line.dead = true;
    return false;
  }
  return (status & TIOCM_CD) != 0;
}

void setModemDtr(bool raised) {
  if (!raised && !line.tty.clocalForHangup && !line.dead) {
    // The carrier drop the door causes must not hang up its own
    // descriptor, or raising DTR afterwards and putting the port back
    // would find the descriptor dead.
    termios t{};
    if (tcgetattr(line.in, &t) == 0) {
      t.c_cflag |= CLOCAL;
      setTermios(line.in, t);
    }
    line.tty.clocalForHangup = true;
  }
  int bits = TIOCM_DTR;
  ioctl(line.in, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

// A modem line that the kernel hung up (carrier lost with CLOCAL off) no
// longer takes settings on its descriptor, so the device is reached again
// by its path.
void putTermiosBack() {
  LineTty& tty = line.tty;
  if (!tty.have || tty.putBack || line.in < 0) return;
  tty.putBack = true;
  if (setTermios(line.in, tty.found)) return;
  if (tty.path.empty()) return;
  int fd = open(tty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  setTermios(fd, tty.found);
  close(fd);
}

// Bounded so that the end of the last screen does not go out under the
// BBS's restored modes, nor the door hang on a line that sends nothing:
// gives up once the queue stops shrinking.
void drainModemOutput() {
  if (!line.tty.modem || line.dead) return;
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

void putTtyBack() {
  putTermiosBack();
  // RTS goes back as found unless the kernel drove it (RTS/CTS was on);
  // DTR stays as the door last set it.
  const LineTty& tty = line.tty;
  if (tty.modem && !line.dead && !(tty.found.c_cflag & CRTSCTS) &&
      !(tty.foundModemLines & TIOCM_RTS)) {
    int bits = TIOCM_RTS;
    ioctl(line.in, TIOCMBIC, &bits);
  }
}

std::string lineDevicePath() { return line.open ? line.tty.path : ""; }
