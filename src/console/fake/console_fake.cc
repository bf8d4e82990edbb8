// The scripted console and speaker: messages and screens go to the record,
// keys come from the script.
#include <string>

#include "console/console.h"
#include "console/speaker.h"
#include "platform/fake/fake_state.h"

// Console

void printText(const std::string& text) {
  fakeState().record.messages += text;
  fakeLog("msg " + text);
}

void printLine(const std::string& text) {
  if (!text.empty()) printText(text);
  fakeState().record.messages += "\n";
  fakeLog("line-end");
}

void writeText(const std::string& bytes) {
  fakeState().record.localScreen += bytes;
  fakeLog("local " + bytes);
}

std::string pollKey() {
  fakeDeliver();
  if (fakeState().keys.empty()) return "";
  std::string key = fakeState().keys.front();
  fakeState().keys.pop_front();
  return key;
}

size_t keysWaiting() {
  fakeDeliver();
  return fakeState().keys.size();
}

bool consoleRedirected() { return fakeState().redirected; }

bool consoleHasKeyboard() { return fakeState().keyboard; }

// Speaker

void soundTone(int hertz, int ticks) {
  fakeLog("tone " + std::to_string(hertz) + " " + std::to_string(ticks));
}
void silenceSpeaker() {}

void retargetConsole() {}
