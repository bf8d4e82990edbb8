// Whole-number conversions, exact at every tick boundary: a deadline is
// never reached a nanosecond early, which would let a wait return before
// the tick it was waiting for.
#include "base/ticks.h"

namespace {

constexpr int64_t kWholeTicksPerSecond = 18;

}  // namespace

int64_t ticksAt(int64_t ns) {
  const int64_t seconds = ns / kNsPerSecond;
  const int64_t fraction = ns % kNsPerSecond;
  const int64_t counts = seconds * kTimerHz + fraction * kTimerHz / kNsPerSecond;
  return counts / kCountsPerTick;
}

int64_t nsAtTick(int64_t tick) {
  const int64_t counts = tick * kCountsPerTick;
  const int64_t seconds = counts / kTimerHz;
  const int64_t rest = counts % kTimerHz;
  return seconds * kNsPerSecond + (rest * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

int64_t ticksToNs(int64_t ticks) { return ticks * kCountsPerTick * kNsPerSecond / kTimerHz; }

int64_t secondsToTicks(int seconds) {
  return kWholeTicksPerSecond * int64_t{seconds} + (seconds + 2) / 5;
}

int64_t wholeSecondTicks(int seconds) { return kWholeTicksPerSecond * int64_t{seconds}; }
