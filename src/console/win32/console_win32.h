// What the Win32 console files share with the rest of that platform (the
// wait, the start and the line's choice), not for the door's own code.
#pragma once

#include <windows.h>

#include <string>

// The console. Its keyboard's input handle, to wait on (nullptr when the
// door has no keyboard), and whether a decoded key already waits; asking
// takes in every input record the console holds, so a handle that was
// signalled for records that are no keys (key releases, focus, mouse) goes
// quiet again.
void startConsole();
HANDLE consoleInputHandle();
bool consoleHasBuffered();
// The door's key for one key press at the console: one character (from code
// page 437), or character 0 and the PC's scan code; "" for a press that is
// no key of the PC's (a modifier alone, Ctrl-Break, a character 437 lacks).
std::string consoleKeyOf(const KEY_EVENT_RECORD& key);
// Puts back the console's modes and output code page. Safe to call more
// than once, and from the console control handler's thread.
void restoreConsole();
