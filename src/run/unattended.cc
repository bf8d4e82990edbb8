/*
 * Each check asks its question inside a step, then prints one sentence on the local console and
 * notes the same sentence as the run's cause. Only the keyboard check tells its caller to stop;
 * the line check returns nothing and the run continues.
 */
#include "run/unattended.h"

#include <string>

#include "caller/run_log.h"
#include "console/console.h"
#include "line/line_choice.h"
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
  // The number is 0 because this is no start-up error; those pass 1 to 3 here.
  noteLogCause(0, kNoKeyboard);
  return true;
}

void noteDefaultLine(int16_t port) {
  bool isDefault = false;
  // Port 0 means a local logon, so the line is not asked about at all.
  step([&] { isDefault = port >= 1 && chosenLineIsDefault(); });
  if (!test([&] { return isDefault; })) return;
  const std::string variable = "TOLVANE_COM" + std::to_string(port);
  const std::string note = "No " + variable +
                           " names the caller's line, so it is this machine's own serial port: "
                           "a BBS that hands its caller over otherwise must set " +
                           variable;
  step([&] { printLine(note); });
  noteLogCause(0, note);
}
