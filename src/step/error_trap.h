// The run-wide error trap. Once installed (by the first file probe), every
// run-time error of the door is caught here: the failing step is abandoned,
// errorFlag is set, and the run goes on. errorFlag stays set until the next
// probe reads and clears it.
#pragma once

#include <cstdint>

#include "step/run_time_error.h"

// 1 from the first caught error until the next probe.
int16_t errorFlag();
void clearErrorFlag();
// The first error caught since the flag was last clear; only while it is set.
const RunTimeError& firstCaughtError();

// Records `error` (sets errorFlag). Before the trap is installed an error is
// not caught: it is thrown on, to the program's last resort.
void trapError(const RunTimeError& error);

// From now on every run-time error is caught; installing again changes
// nothing.
void installErrorTrap();

// Back to the state before the first probe: the start of a run.
void resetErrorTrap();
