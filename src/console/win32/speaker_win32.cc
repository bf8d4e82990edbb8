// The PC speaker on Windows: Beep, which sounds a tone and returns only when
// it has ended. So that a tone request returns at once, the tones are played
// by a thread of the speaker's own from a short queue; the door hands a tone
// over when the previous one has all but finished, and the tones sound back
// to back while it goes on. Silencing empties the queue; a tone already
// sounding (a tick, some 55 ms) runs out by itself.
#include <windows.h>

#include <cstdint>
#include <deque>

#include "base/ticks.h"
#include "console/speaker.h"
#include "console/win32/console_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

struct Tone {
  int hertz;
  DWORD ms;
};

// "All but finished": the next tone is handed over this long before the
// previous one ends.
constexpr int64_t kLeadNs = 2000000;
// Beep's range; anything else is a rest of the same length.
constexpr int kLowestHertz = 37;
constexpr int kHighestHertz = 32767;

SRWLOCK lock = SRWLOCK_INIT;
std::deque<Tone> queue;
HANDLE wake = nullptr;  // auto-reset: a tone was queued
bool started = false;
bool failed = false;
int64_t toneEndNs = 0;  // when the tone last handed over ends

DWORD WINAPI player(void*) {
  for (;;) {
    WaitForSingleObject(wake, INFINITE);
    for (;;) {
      AcquireSRWLockExclusive(&lock);
      if (queue.empty()) {
        ReleaseSRWLockExclusive(&lock);
        break;
      }
      const Tone tone = queue.front();
      queue.pop_front();
      ReleaseSRWLockExclusive(&lock);
      if (tone.hertz >= kLowestHertz && tone.hertz <= kHighestHertz) {
        Beep(static_cast<DWORD>(tone.hertz), tone.ms);
      } else {
        Sleep(tone.ms);
      }
    }
  }
}

bool startPlayer() {
  if (started) return !failed;
  started = true;
  wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = wake != nullptr ? CreateThread(nullptr, 0, player, nullptr, 0, nullptr) : nullptr;
  failed = thread == nullptr;
  if (thread != nullptr) CloseHandle(thread);
  return !failed;
}

void sleepUntil(int64_t when) {
  for (;;) {
    const int64_t left = when - monotonicNanoseconds();
    if (left <= 0) return;
    waitForAny(nullptr, 0, static_cast<DWORD>((left + 999999) / 1000000));
  }
}

}  // namespace

void soundTone(int hertz, int ticks) {
  if (ticks <= 0 || !startPlayer()) return;
  const int64_t length = ticksToNs(ticks);
  int64_t now = monotonicNanoseconds();
  if (toneEndNs - now > kLeadNs) {
    sleepUntil(toneEndNs - kLeadNs);
    now = monotonicNanoseconds();
  }
  const DWORD ms = static_cast<DWORD>((length + 500000) / 1000000);
  AcquireSRWLockExclusive(&lock);
  queue.push_back({hertz, ms > 0 ? ms : 1});
  ReleaseSRWLockExclusive(&lock);
  SetEvent(wake);
  toneEndNs = (toneEndNs > now ? toneEndNs : now) + length;
}

void silenceSpeaker() {
  AcquireSRWLockExclusive(&lock);
  queue.clear();
  ReleaseSRWLockExclusive(&lock);
  toneEndNs = 0;
}
