// The tick conversions every clock, wait and tone rests on.
#include "base/ticks.h"

#include <gtest/gtest.h>

namespace {

TEST(Ticks, EachTickBeginsAtTheFirstNanosecondThatFallsInIt) {
  // Around the origin, across a whole day, and where the timer's counts no
  // longer fit in 32 bits.
  for (int64_t start : {int64_t{0}, int64_t{1572470}, int64_t{65540} * 1000}) {
    for (int64_t tick = start; tick < start + 40; ++tick) {
      EXPECT_EQ(ticksAt(nsAtTick(tick)), tick) << tick;
      if (tick > 0) {
        EXPECT_EQ(ticksAt(nsAtTick(tick) - 1), tick - 1) << tick;
      }
    }
  }
}

TEST(Ticks, ALengthOfTicksIsWhatItLastsInRealTime) {
  EXPECT_EQ(ticksToNs(0), 0);
  EXPECT_EQ(ticksToNs(1), 54925401);  // 65536 / 1193182 s, rounded down
  EXPECT_EQ(ticksToNs(18), 988657220);
  EXPECT_EQ(ticksToNs(2184), 119957076120);
}

struct SecondsRow {
  int seconds;
  int64_t timer;  // as the run timer counts them
  int64_t pause;  // as a pause counts them
};

// Each row: this many seconds are so many ticks to the run timer, and so
// many to a pause.
const SecondsRow kSeconds[] = {
    {0, 0, 0},   {1, 18, 18}, {2, 36, 36},       {3, 55, 54},
    {4, 73, 72}, {5, 91, 90}, {120, 2184, 2160}, {86400, 1572480, 1555200},
};

TEST(Ticks, TheRunTimerCountsAFifthMoreEachSecondThanAPause) {
  for (const SecondsRow& row : kSeconds) {
    EXPECT_EQ(secondsToTicks(row.seconds), row.timer) << row.seconds << " s";
    EXPECT_EQ(wholeSecondTicks(row.seconds), row.pause) << row.seconds << " s";
  }
}

}  // namespace
