// The PC timer's tick as a span of real time: the timer runs at 1193182 Hz
// and ticks every 65536 counts. Both platform clocks count their monotonic
// nanoseconds into ticks with these, so a tick boundary is the same instant
// for the run timer, the pause and every wait's deadline.
#pragma once

#include <cstdint>

constexpr int64_t kNsPerSecond = 1000000000;

// The tick that nanosecond `ns` falls in.
int64_t ticksAt(int64_t ns);
// The first nanosecond of `tick`.
int64_t nsAtTick(int64_t tick);
// How long `ticks` ticks last, in nanoseconds.
int64_t ticksToNs(int64_t ticks);
