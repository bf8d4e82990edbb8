// The PC speaker on POSIX. A Linux virtual console has a speaker of its own:
// each tone is handed to the kernel with its length, so it stops by itself
// and the door need not be there to end it. Any other terminal has only its
// bell, which rings once for a run of tones (the chime is one signal to the
// operator, not three). Output that is not a terminal gets nothing.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <linux/kd.h>
#endif

#include "base/ticks.h"
#include "console/console.h"
#include "console/posix/console_posix.h"
#include "console/speaker.h"
#include "platform/posix/posix_platform.h"

namespace {

enum class Speaker { kUnknown, kConsole, kBell, kNone };

Speaker speaker = Speaker::kUnknown;
int speakerFd = -1;
// When the tone last started ends; for the bell, when the run of tones it
// announced would have ended.
int64_t toneEndNs = 0;

// "All but finished": the next tone is handed over this long before the
// previous one ends, and takes over from it without a gap.
constexpr int64_t kLeadNs = 2000000;

void findSpeaker() {
  if (speaker != Speaker::kUnknown) return;
  speakerFd = consoleOutputFd();
  if (speakerFd < 0 || !isatty(speakerFd)) {
    speaker = Speaker::kNone;
    return;
  }
  speaker = Speaker::kBell;
#ifdef __linux__
  char type = 0;
  if (ioctl(speakerFd, KDGKBTYPE, &type) == 0) speaker = Speaker::kConsole;
#endif
}

void sleepUntil(int64_t when) {
  for (;;) {
    const int64_t now = monotonicNanoseconds();
    if (now >= when) return;
    if (pollUnlessSignalled(nullptr, 0, when - now, false) < 0 && errno == EINTR)
      actOnTerminatingSignal();
  }
}

// Hands the tone to the console's speaker; false when the console refuses
// (only the console's owner may sound it).
bool consoleTone(int hertz, int64_t lengthNs) {
#ifdef __linux__
  const int64_t ms = std::clamp<int64_t>((lengthNs + 999999) / 1000000, 1, 0xFFFF);
  const int64_t period = (hertz >= 19 && hertz <= kTimerHz) ? kTimerHz / hertz : 0;
  if (period == 0) return ioctl(speakerFd, KIOCSOUND, 0) == 0;
  return ioctl(speakerFd, KDMKTONE, static_cast<unsigned long>((ms << 16) | period)) == 0;
#else
  (void)hertz;
  (void)lengthNs;
  return false;
#endif
}

}  // namespace

void soundTone(int hertz, int ticks) {
  if (ticks <= 0) return;
  findSpeaker();
  if (speaker == Speaker::kNone) return;
  const int64_t length = ticksToNs(ticks);
  int64_t now = monotonicNanoseconds();
  if (speaker == Speaker::kConsole) {
    if (toneEndNs - now > kLeadNs) {
      flushConsole();
      sleepUntil(toneEndNs - kLeadNs);
      now = monotonicNanoseconds();
    }
    const int64_t end = std::max(now, toneEndNs) + length;
    if (consoleTone(hertz, end - now)) {
      toneEndNs = end;
      return;
    }
    speaker = Speaker::kBell;
  }
  if (now >= toneEndNs) writeText("\a");
  toneEndNs = std::max(now, toneEndNs) + length;
}

void silenceSpeaker() {
#ifdef __linux__
  if (speaker == Speaker::kConsole) ioctl(speakerFd, KIOCSOUND, 0);
#endif
  toneEndNs = 0;
}
