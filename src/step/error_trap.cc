// The run-wide error trap. It is installed by the first probe and never
// removed; from then on a failing file operation costs only the step it was
// in. The probe reads the flag the trap leaves, which is how a short input
// file shows up as a missing file further on.
#include "step/error_trap.h"

namespace {

bool installed = false;
int16_t flag = 0;
RunTimeError first(0);

}  // namespace

int16_t errorFlag() { return flag; }

void clearErrorFlag() { flag = 0; }

void trapError(const RunTimeError& error) {
  // Before the first probe nothing the door does can raise; an error here
  // would be the door's own fault, and no trap catches it: it goes on up to
  // the program's last resort.
  if (!installed) throw error;
  if (flag == 0) first = error;
  flag = 1;
}

const RunTimeError& firstCaughtError() { return first; }

void installErrorTrap() { installed = true; }

void resetErrorTrap() {
  installed = false;
  flag = 0;
}
