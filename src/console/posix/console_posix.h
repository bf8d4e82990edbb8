// What the POSIX console files share with the rest of that platform (the
// wait, the checkpoint, the start, the line's choice), not for the door's
// own code. The console moves to standard error when the caller's line is on
// descriptor 0 or 1.
#pragma once

// The keyboard: its descriptor (-1 when the console has none) and whether
// decoded or read bytes already wait in the door's own buffer.
int consoleInputFd();
bool consoleHasBuffered();
// Milliseconds until the keyboard must be looked at again though no byte
// comes (a lone ESC is told from a key's sequence by a short silence); -1
// when nothing waits for that.
int consoleTimeoutMs();

// The console's output: its descriptor (standard output, or standard error
// when the line takes stdio), and handing over what is still gathered for
// it. Never blocks for more than a couple of seconds.
int consoleOutputFd();
void flushConsole();
// Sets the console up at start: where it writes, the keyboard's raw mode.
void startConsole();
// Puts back the terminal's modes. Safe to call more than once, from exit
// paths and after a signal; async-signal-safe calls only, on settings saved
// beforehand, so a fault's handler can call it.
void restoreConsole();
