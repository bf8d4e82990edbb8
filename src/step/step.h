// One step of the run: act on pending conditions first, then run the
// operation under the error trap. This is the only way the door does
// anything, which is what gives the run timer and carrier loss their timing.
#pragma once

#include "step/error_trap.h"
#include "step/run_time_error.h"
#include "step/step_events.h"

// Runs `operation` as a step. Answers false when it raised a run-time error:
// the operation is then abandoned as a whole and the trap has recorded it.
template <typename Operation>
bool step(Operation&& operation) {
  checkPending();
  try {
    operation();
    return true;
  } catch (const RunTimeError& error) {
    trapError(error);
    return false;
  }
}

// A test of the run's flow is a step too: the check runs before the
// condition is looked at.
template <typename Condition>
bool test(Condition&& condition) {
  checkPending();
  return condition();
}
