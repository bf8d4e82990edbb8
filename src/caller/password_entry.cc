// The attempt is typed key by key on either side; both sides see the same
// echo. A backspace takes back one character but erases one mask's width.
// Enter is CR or LF: a terminal in raw mode sends CR, a relay in line mode
// (a host's local console, nc) sends LF, and many clients send CR LF. The
// other half of a pair is swallowed when it is the very next key from that
// side, also when it comes in the next attempt (typed-ahead input is thrown
// away before the erase that ends a wrong try, but a pair's second byte may
// come after): so a pair ends one attempt and never a second, empty one.
// Type-ahead is dropped before output that asks for an answer, not when the
// attempt starts listening: by then a quick caller's answer may be in.
#include "caller/password_entry.h"

#include <string>

#include "base/text.h"
#include "base/wipe.h"
#include "console/console.h"
#include "events/wait.h"
#include "line/serial.h"
#include "platform/clock.h"
#include "step/step.h"

namespace {

const std::string kBackspaceErase = "\b \b";

// The attempt being typed, for an ending that starts in the middle of it
// and never comes back here. Set only while readAttempt runs (a test
// platform's exit unwinds through it).
std::string* typing = nullptr;

// The byte that would complete the pair of the last Enter on each side, or
// 0 when the last key was no Enter.
char localPairEnd = 0;
char linePairEnd = 0;

bool isEnter(const std::string& key) { return key == "\r" || key == "\n"; }
struct Typing {
  explicit Typing(std::string* entry) { typing = entry; }
  ~Typing() { typing = nullptr; }
};

// One pass of the key-wait loop: wait for anything to happen (bounded by the
// next timer expiry, so the timer is acted on at the following check), then
// look at the keyboard and the line as a polling loop would.
bool waitPass(std::string& key) {
  bool ready = false;
  step([&] {
    waitForEvent(timerDeadline(), kWakeOnKey | kWakeOnLine);
    key = pollKey();
  });
  if (!key.empty()) return true;
  step([&] { ready = inputWaiting() == 1; });
  return ready;
}

}  // namespace

std::string readAttempt(const std::string& mask) {
  std::string entry;
  // Room for the longest attempt from the start: a string that grows
  // leaves a copy of what it held in the memory it gives up.
  entry.reserve(kMaxAttemptChars);
  const Typing inProgress(&entry);
  int typed = 0;
  for (;;) {
    std::string key;
    while (!waitPass(key)) {
    }
    // The local key wins; a caller's byte waiting at the same moment stays
    // queued for the next pass.
    const bool local = !key.empty();
    if (!local) {
      bool waiting = false;
      step([&] { waiting = inputWaiting() == 1; });
      if (waiting) step([&] { key = std::string(1, static_cast<char>(readByte())); });
    }
    if (key.empty()) continue;
    char& pairEnd = local ? localPairEnd : linePairEnd;
    const bool secondHalf = key.size() == 1 && key[0] == pairEnd;
    pairEnd = 0;
    if (test([&] { return secondHalf; })) continue;
    int keyLength = static_cast<int>(key.size());

    if (test([&] { return key == "\b" && typed != 0; })) {
      for (size_t i = 0; i < mask.size(); ++i) {
        step([] { writeText(kBackspaceErase); });
        step([] { sendText(kBackspaceErase); });
      }
      typed -= keyLength;
      entry.resize(typed);
    }
    if (test([&] { return isEnter(key); })) {
      pairEnd = key == "\r" ? '\n' : '\r';
      return entry;
    }
    key = upperCased(key);
    // String comparison against the single character 31: any key whose first
    // byte is 32 to 255 is a character; control keys and extended keys (which
    // begin with the zero byte) are not.
    if (test([&] {
          return key > std::string(1, '\x1f') && typed < static_cast<int>(kMaxAttemptChars);
        })) {
      step([&] { sendText(mask); });
      step([&] { writeText(mask); });
      entry += key;
      typed += keyLength;
    }
  }
}

void resetPasswordEntry() {
  localPairEnd = 0;
  linePairEnd = 0;
}

void wipeAttemptInProgress() {
  if (typing != nullptr) wipeText(*typing);
}

void dropTypeAhead() {
  step([] { discardInput(); });
}

void eraseAttempt(const std::string& entry) {
  dropTypeAhead();
  const size_t n = entry.size();
  const std::string backspaces(n, '\b');
  const std::string spaces(n, ' ');
  step([&] { sendText(backspaces); });
  step([&] { writeText(backspaces); });
  step([&] { sendText(spaces); });
  step([&] { writeText(spaces); });
  step([&] { sendText(backspaces); });
  step([&] { writeText(backspaces); });
}
