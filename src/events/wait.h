// The one way the door waits: until a tick, a local key or activity on the
// line. This is the one room that knows both the console and the line, so
// neither the clock nor either side calls into the other to wait. Waiting is
// always bounded by a deadline, so no wait outlasts the run timer.
#pragma once

#include <cstdint>

enum WakeOn : int {
  kWakeOnKey = 1,   // a local key is waiting
  kWakeOnLine = 2,  // a byte waits on the line, or the carrier changed
};

// Returns when clockTick() >= deadline, or at once or later when something
// named by `wakeOn` is ready. May return early for no visible reason; every
// caller loops and looks again.
void waitForEvent(int64_t deadline, int wakeOn);
