// Leaving the process: every way out puts back what the door changed in the
// system (terminal modes, the caller's line) before the process ends.
// The scripted test platform throws instead, so a test sees the exit.
#pragma once

#include <string>

// Called once by main before the run: signal handlers, keyboard modes, where
// the console writes. Everything it changes, exitProcess puts back.
void startPlatform();

// Restores the system and ends the process with `status`.
[[noreturn]] void exitProcess(int status);

// The value of the environment variable `name` the door was started with;
// empty when it is not set.
std::string environmentValue(const char* name);

// How many processors the door may run on (those its affinity allows), at
// least 1.
int processorCount();
