// The run-wide error trap and the file probe that installs it. Once the
// first probe has run, every run-time error of the door is caught here: the
// failing step is abandoned, errorFlag is set, and the run goes on.
// errorFlag stays set until the next probe, which then answers 0.
#pragma once

#include <cstdint>
#include <string>

#include "files/run_time_error.h"

// 1 from the first caught error until the next probe.
int16_t errorFlag();

// Records `error` (sets errorFlag). Before the trap is installed, an error
// is not caught: the door's fatal-error path ends the program.
void trapError(const RunTimeError& error);

// 1 when the file at `path` could be opened for reading, else 0. Uses file 5.
// After an earlier caught error it answers 0 and clears the flag; if its own
// open succeeded, file 5 then stays open.
int16_t probe(const std::string& path);

// Back to the state before the first probe: the start of a run.
void resetErrorTrap();
