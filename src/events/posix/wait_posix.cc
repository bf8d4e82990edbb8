// The door's one wait on POSIX. An idle door sleeps in the kernel until a
// key, a byte from the caller, a signal or its deadline; it wakes early only
// where something can change unseen: a lone ESC that needs its short silence
// timed, and a modem line whose carrier shows on no descriptor.
#include <poll.h>

#include <cerrno>
#include <cstdint>

#include "base/ticks.h"
#include "console/posix/console_posix.h"
#include "events/wait.h"
#include "line/posix/line_posix.h"
#include "platform/posix/posix_platform.h"

namespace {

// How often a wait looks at a modem line's carrier: about a ninth of a
// second, quick enough for a hang-up, and a few hundred wake-ups a minute.
constexpr int64_t kCarrierPollTicks = 2;

}  // namespace

void waitForEvent(int64_t deadline, int wakeOn) {
  const bool onKey = (wakeOn & kWakeOnKey) != 0;
  const bool onLine = (wakeOn & kWakeOnLine) != 0;
  flushConsole();
  flushLine();
  // A line found gone while its last bytes went out is news for the
  // caller's next look at it, which must not wait for it.
  if (onLine && lineIsDown()) return;
  for (;;) {
    actOnTerminatingSignal();
    if (onKey && consoleHasBuffered()) return;
    if (onLine && lineHasBuffered()) return;
    const int lineFd = onLine ? lineInputFd() : -1;
    // On stdio the caller's hang-up comes as SIGHUP, which the line reports
    // as carrier loss when next asked.
    if (lineFd >= 0 && hangupSignalled()) return;
    const int64_t now = monotonicNanoseconds();
    if (ticksAt(now) >= deadline) return;

    int64_t timeout = deadline == INT64_MAX ? -1 : nsAtTick(deadline) - now;
    bool cut = false;
    auto cap = [&](int64_t limit) {
      if (timeout < 0 || limit < timeout) {
        timeout = limit;
        cut = true;
      }
    };
    pollfd watch[2];
    nfds_t count = 0;
    if (onKey) {
      const int ms = consoleTimeoutMs();
      if (ms >= 0) cap(int64_t{ms} * 1000000);
      const int keyFd = consoleInputFd();
      if (keyFd >= 0) watch[count++] = {keyFd, POLLIN, 0};
    }
    if (lineFd >= 0) {
      if (lineNeedsCarrierPolling()) cap(ticksToNs(kCarrierPollTicks));
      watch[count++] = {lineFd, POLLIN, 0};
    }
    const int ready = pollUnlessSignalled(count > 0 ? watch : nullptr, count, timeout, lineFd >= 0);
    if (ready < 0 && errno == EINTR) {
      actOnTerminatingSignal();
      return;
    }
    // Something is ready (or poll failed, which the caller's next look
    // finds out); a wait cut short for a look at the keyboard or the
    // carrier is a wake-up too.
    if (ready != 0 || cut) return;
  }
}
