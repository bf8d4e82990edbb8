// The PC system clock tick (1193182 / 65536 = 18.2065 a second), read from
// a monotonic clock, and the calendar clock for what outlasts a run. The one
// way the door waits for a tick, a key or the line is events/wait.h.
#pragma once

#include <cstdint>
#include <string>

// Ticks since an arbitrary origin, from a monotonic clock.
int64_t clockTick();

// Seconds since 1970 (UTC) by the system's calendar clock, for what must
// outlast a run (the lockout); the run's own timing never uses it.
int64_t wallClockSeconds();
// `seconds` as the local date and time, "2024-06-11 14:05".
std::string localTimeText(int64_t seconds);
