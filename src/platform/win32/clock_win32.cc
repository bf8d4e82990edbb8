// The PC's clock tick counted from the performance counter, the calendar
// clock, and the wait for a hash check's slot, which signals no handle.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ticks.h"
#include "platform/clock.h"
#include "platform/slot_files.h"
#include "platform/win32/win32_platform.h"

namespace {

// How often a wait for a slot tries the set again: a place that comes free
// signals no handle.
constexpr DWORD kSlotRetryMs = 2;

}  // namespace

DWORD msFromNs(int64_t ns) {
  if (ns <= 0) return 0;
  const int64_t ms = (ns + 999999) / 1000000;
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

int64_t monotonicNanoseconds() {
  static int64_t frequency = 0;
  if (frequency == 0) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency = f.QuadPart > 0 ? f.QuadPart : 1;
  }
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // In two parts, so that a counter running for months cannot overflow.
  const int64_t seconds = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return seconds * kNsPerSecond + rest * kNsPerSecond / frequency;
}

DWORD msUntilTick(int64_t deadline) {
  if (deadline == INT64_MAX) return INFINITE;
  const DWORD ms = msFromNs(nsAtTick(deadline) - monotonicNanoseconds());
  return ms == 0 ? 1 : ms;
}

int64_t clockTick() { return ticksAt(monotonicNanoseconds()); }

namespace {

// FILETIME counts 100 ns from 1601; 1970 is this many of them later.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

}  // namespace

int64_t wallClockSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kUnixEpochIn100ns) / 10000000;
}

std::string localTimeText(int64_t seconds) {
  const uint64_t ticks = static_cast<uint64_t>(seconds * 10000000 + kUnixEpochIn100ns);
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  SYSTEMTIME parts;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts))
    return std::to_string(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", parts.wYear, parts.wMonth,
                parts.wDay, parts.wHour, parts.wMinute);
  return text;
}

bool slotTakeWaiting(SlotSetHandle set, int64_t deadline) {
  for (;;) {
    if (slotTake(set)) return true;
    actOnBreak();
    const int64_t now = monotonicNanoseconds();
    if (ticksAt(now) >= deadline) return false;
    const DWORD left = msFromNs(nsAtTick(deadline) - now);
    waitForAny(nullptr, 0, left < kSlotRetryMs ? (left == 0 ? 1 : left) : kSlotRetryMs);
  }
}
