// Leaving the process: every way out puts back what the door changed in the
// system (terminal modes, the caller's line) before the process ends.
// The scripted test platform throws instead, so a test sees the exit.
#pragma once

#include <string>

// What the door changes in the machine and puts back on every way out. The
// process knows neither the console nor the line: the room that knows both
// (events/start.h) names these once, at start, and from then on exitProcess,
// an uncaught error, a terminating signal and a fault run them.
struct PutBack {
  void (*handOver)() = nullptr;    // what is still gathered goes out, the speaker stops
  void (*everything)() = nullptr;  // the line and the terminal modes go back
  // The same from a fault's handler: async-signal-safe calls only, on
  // settings saved beforehand.
  void (*inFault)() = nullptr;
};
// Called once before the run (through events/start.h): signal handlers and
// the routines above. `stdioLine`: the caller's line is on standard input
// and output, so SIGHUP is the caller hanging up.
void startProcess(const PutBack& putBack, bool stdioLine);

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
