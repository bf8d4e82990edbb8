// The moment the caller's line is open, before the first byte from it is
// read: the run gives up, for the rest of the process, all it will never
// need (platform/sandbox.h). Before that it settles what it would otherwise
// open later: the display files by the names the system gives them, the
// lockout's state file and the run log made where they are missing, the
// system log connected, the hash library started. The settling is the
// same with the sandbox off, so that turning it off changes nothing else.
#pragma once

#include <string>

#include "run/door_run.h"

// `configPath` is the configuration file as found, for the lockout's
// state file. Says once on the console what could not be set up, and
// notes the level for the run's record.
void enterRunSandbox(DoorRun& r, const std::string& configPath);
