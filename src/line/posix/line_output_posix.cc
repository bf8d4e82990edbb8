// What the door sends on the POSIX line: gathered by the rule of
// outputGathering(), and drained as a UART's transmit queue would, waiting
// at most until the write's deadline.
#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ticks.h"
#include "line/line_protocol.h"
#include "line/posix/line_posix.h"
#include "line/serial_device.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"

namespace {

constexpr size_t kChunk = 64 * 1024;
// While a screen is copied, gathered bytes are offered to the line each time
// this many more have gathered, without waiting for it, so the line drains
// while the door reads on; the door waits for the line only once more than
// the high mark waits, and then until the low mark is reached.
constexpr size_t kOfferBytes = 8 * 1024;
constexpr size_t kHighMark = 16 * 1024;
constexpr size_t kLowMark = 8 * 1024;
// Longest sleep in one write wait on a modem line, whose carrier is looked at
// between waits.
constexpr int kModemPollMs = 100;

}  // namespace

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
    const bool up =
        line.tty.modem ? deviceCarrier() : !line.dead && !(line.stdio && hangupSignalled());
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
      int cap = line.tty.modem ? kModemPollMs : 1000;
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

bool flushLine() {
  if (!outputGathering()) line.gatheringOffered = false;
  if (!line.open || line.outgoingSent == line.outgoing.size()) return true;
  return writeOutgoing(line.outgoingDeadline) != kWriteCarrierLost;
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t deadline) {
  if (!line.open || line.dead) return kWriteCarrierLost;
  // The two sides get their bytes in the order the door wrote them: what
  // the console still holds goes first.
  flushConsoleFirst();
  encodeForLine(line.protocol, bytes, &line.outgoing);
  line.outgoingDeadline = deadline;
  if (!outputGathering()) return writeOutgoing(deadline);
  const size_t waiting = line.outgoing.size() - line.outgoingSent;
  if (waiting > kHighMark) return writeOutgoing(deadline, kLowMark);
  // The first line of a screen is offered as it comes, so that the caller
  // sees the screen begin while the door reads the rest of the file.
  if (!line.gatheringOffered || line.outgoing.size() - line.triedAt >= kOfferBytes) {
    line.gatheringOffered = true;
    return writeOutgoing(deadline, 0, false);
  }
  return kWriteDone;
}
