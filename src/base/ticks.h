// The PC timer's tick as a span of real time: the timer runs at 1193182 Hz
// and ticks every 65536 counts, 18.2065 times a second. Every conversion
// between ticks and seconds or nanoseconds goes through here, so a tick
// boundary is the same instant for the run timer, the pause, every wait's
// deadline and every tone.
#pragma once

#include <cstdint>

constexpr int64_t kNsPerSecond = 1000000000;
// The timer's input clock, in which a tone's pitch is set too.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kCountsPerTick = 65536;

// The tick that nanosecond `ns` falls in.
int64_t ticksAt(int64_t ns);
// The first nanosecond of `tick`.
int64_t nsAtTick(int64_t tick);
// How long `ticks` ticks last, in nanoseconds (rounded down).
int64_t ticksToNs(int64_t ticks);

// Seconds as the run timer counts them: 18 ticks a second plus a fifth of a
// tick a second, the fifths rounded half up (120 seconds are 2184 ticks).
int64_t secondsToTicks(int seconds);
// Seconds as whole ticks only, 18 a second with the fraction left out: the
// length of a pause (0.93 to 0.99 s for one second, as the first tick comes
// up to a tick after the pause starts).
int64_t wholeSecondTicks(int seconds);
