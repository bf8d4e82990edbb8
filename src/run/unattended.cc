#include "run/unattended.h"

#include <string>

#include "caller/run_log.h"
#include "platform/console.h"
#include "step/step.h"

namespace {

const char* const kNoKeyboard =
    "No keyboard for this local logon: the console's input is no terminal the gate may read, "
    "so nobody can type the password";

}  // namespace

bool localLogonWithoutKeyboard(bool localLogon) {
  if (!localLogon) return false;
  bool keyboard = true;
  step([&] { keyboard = consoleHasKeyboard(); });
  if (test([&] { return keyboard; })) return false;
  step([] { printLine(kNoKeyboard); });
  noteLogCause(0, kNoKeyboard);
  return true;
}
