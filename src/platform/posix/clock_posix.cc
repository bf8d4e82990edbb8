// The PC's clock tick counted from the monotonic clock, the calendar clock,
// and the wait for a hash check's slot, which shows on no descriptor.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "base/ticks.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/slot_files.h"

namespace {

// How often a wait for a slot tries the set again: a place that comes free
// shows on no descriptor. A waiter costs a few microseconds a try.
constexpr int64_t kSlotRetryNs = 2 * 1000000;

}  // namespace

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// Every step asks for the tick, a thousand times before the prompt is out:
// the conversion is made again only once the clock has left the tick it
// last fell in (nsAtTick gives each tick's first nanosecond exactly).
int64_t clockTick() {
  static int64_t tick = -1;
  static int64_t tickStartNs = 0;
  static int64_t nextTickNs = 0;
  const int64_t now = monotonicNanoseconds();
  if (tick < 0 || now < tickStartNs || now >= nextTickNs) {
    tick = ticksAt(now);
    tickStartNs = nsAtTick(tick);
    nextTickNs = nsAtTick(tick + 1);
  }
  return tick;
}

int64_t wallClockSeconds() { return static_cast<int64_t>(time(nullptr)); }

std::string localTimeText(int64_t seconds) {
  const time_t at = static_cast<time_t>(seconds);
  tm local{};
  char text[32];
  if (localtime_r(&at, &local) == nullptr ||
      strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
    return std::to_string(seconds);
  return text;
}

bool slotTakeWaiting(SlotSetHandle set, int64_t deadline) {
  for (;;) {
    if (slotTake(set)) return true;
    actOnTerminatingSignal();
    const int64_t now = monotonicNanoseconds();
    if (ticksAt(now) >= deadline) return false;
    const int64_t left = nsAtTick(deadline) - now;
    if (pollUnlessSignalled(nullptr, 0, left < kSlotRetryNs ? left : kSlotRetryNs, false) < 0 &&
        errno == EINTR) {
      actOnTerminatingSignal();
      return false;
    }
  }
}
