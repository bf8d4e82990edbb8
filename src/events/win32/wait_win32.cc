// The door's one wait on Windows. An idle door sleeps in
// WaitForMultipleObjects on the console's input, the caller's line and the
// break event, with the deadline as its timeout; it wakes early only where
// something can change unseen: a modem line's carrier, which no handle
// signals.
#include <windows.h>

#include <cstdint>

#include "base/ticks.h"
#include "console/win32/console_win32.h"
#include "events/wait.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

// How often a wait looks at a modem line's carrier: about a ninth of a
// second, quick enough for a hang-up.
constexpr int64_t kCarrierPollTicks = 2;

}  // namespace

void waitForEvent(int64_t deadline, int wakeOn) {
  const bool onKey = (wakeOn & kWakeOnKey) != 0;
  const bool onLine = (wakeOn & kWakeOnLine) != 0;
  for (;;) {
    actOnBreak();
    if (onKey && consoleHasBuffered()) return;
    if (onLine && serviceLine()) return;
    const int64_t now = monotonicNanoseconds();
    if (ticksAt(now) >= deadline) return;

    DWORD timeout = deadline == INT64_MAX ? INFINITE : msFromNs(nsAtTick(deadline) - now);
    if (timeout == 0) timeout = 1;
    bool cut = false;
    HANDLE watch[2];
    DWORD count = 0;
    if (onKey && consoleInputHandle() != nullptr) watch[count++] = consoleInputHandle();
    const int lineIndex = static_cast<int>(count);
    if (onLine && lineWaitHandle() != nullptr) {
      watch[count++] = lineWaitHandle();
      if (lineNeedsCarrierPolling()) {
        const DWORD poll = msFromNs(ticksToNs(kCarrierPollTicks));
        if (poll < timeout) {
          timeout = poll;
          cut = true;
        }
      }
    }
    const int ready = waitForAny(watch, count, timeout);
    // The line's news and a wait cut short for a look at the carrier are
    // the caller's to look at; console records that were no key only send
    // the loop round again.
    if (ready == lineIndex && lineIndex < static_cast<int>(count)) return;
    if (ready < 0 && cut) return;
  }
}
