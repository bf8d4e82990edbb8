// Leaving the process: every way out puts back what the door changed in the
// system (terminal modes, the caller's line) before the process ends.
// The scripted test platform throws instead, so a test sees the exit.
#pragma once

#include <string>

// Called once by main before the run: signal handlers, keyboard modes, where
// the console writes. Everything it changes, exitProcess puts back.
void startPlatform();

// Called once, at the checkpoint that acts on a terminating signal (on
// Windows a console event that stops the door), before everything is put
// back and the process dies of it: never from the signal's own handler.
// `signalName` is the signal as a log names it ("HUP", "TERM"; on Windows
// "INT", "BREAK", "CLOSE", "SHUTDOWN"). The run writes its record there.
using TerminationNotice = void (*)(const char* signalName);
void setTerminationNotice(TerminationNotice notice);

// Restores the system and ends the process with `status`.
[[noreturn]] void exitProcess(int status);

// The value of the environment variable `name` the door was started with;
// empty when it is not set.
std::string environmentValue(const char* name);

// How many processors the door may run on (those its affinity allows), at
// least 1.
int processorCount();
