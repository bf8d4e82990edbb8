// Leaving the process: every way out puts back what the door changed in the
// system (terminal modes, the caller's line) before the process ends.
// The scripted test platform throws instead, so a test sees the exit.
#pragma once

// Restores the system and ends the process with `status`.
[[noreturn]] void exitProcess(int status);
