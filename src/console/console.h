// The operator's local console: message printing, the screen copy and the
// keyboard. Message printing behaves like the PC text screen (cursor,
// wrapping, a few controls); writeText hands display bytes through unchanged
// so an ANSI-capable console renders them. None of these wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Message printing at the cursor. An item longer than the room left on the
// line starts on a new line unless the cursor is in column 1.
void printText(const std::string& text);
// printText, then a line end.
void printLine(const std::string& text);
// A 16-bit signed number: a space or "-", the digits, one trailing space.
void printNumber(int16_t number);

// The screen copy: bytes unchanged, 0xFF as a space, no line end added.
void writeText(const std::string& bytes);

// The keyboard poll: "" when no key waits, one character for a key with a
// character code, character 0 and the PC scan code for one without.
std::string pollKey();
// How many keys are waiting, unread (what the keyboard has sent is taken in
// first): a count that grows has seen a key go down.
size_t keysWaiting();

// True when standard input or output is redirected (not a terminal).
bool consoleRedirected();
// True when someone at the console can type: the door reads a terminal's
// (a console's) keyboard this run. False when its input is no terminal (a
// pipe, /dev/null, a service's), or is one the door leaves alone (another
// gate's, or one that has the door in its background).
bool consoleHasKeyboard();

// The run has chosen its line (chooseLine): the console is set up again for
// it when whether the line is on standard input and output changed, so that
// it never writes to the caller.
void retargetConsole();
