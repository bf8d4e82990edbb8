// The PC system clock tick (1193182 / 65536 = 18.2065 a second) and the one
// way the door waits: until a tick, a local key or activity on the line.
// Waiting is always bounded by a deadline, so no wait outlasts the run timer.
#pragma once

#include <cstdint>
#include <string>

// Ticks since an arbitrary origin, from a monotonic clock.
int64_t clockTick();

enum WakeOn : int {
  kWakeOnKey = 1,   // a local key is waiting
  kWakeOnLine = 2,  // a byte waits on the line, or the carrier changed
};

// Returns when clockTick() >= deadline, or at once or later when something
// named by `wakeOn` is ready. May return early for no visible reason; every
// caller loops and looks again.
void waitForEvent(int64_t deadline, int wakeOn);

// Seconds since 1970 (UTC) by the system's calendar clock, for what must
// outlast a run (the lockout); the run's own timing never uses it.
int64_t wallClockSeconds();
// `seconds` as the local date and time, "2024-06-11 14:05".
std::string localTimeText(int64_t seconds);
