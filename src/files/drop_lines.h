// Line reads the door information readers share, on file 2. A line is
// always read whole, in parts of a step each, so that its length costs no
// memory and no long step, and the next read starts on the next line
// whatever this one held; only its first bytes are kept. Every read answers
// false when it raised an error (which the trap has recorded) and leaves its
// destination as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/door_info.h"

// Who is calling (a user's name, a node) is kept to this many bytes.
constexpr size_t kWhoBytes = 64;

// Reads `count` lines through, keeping nothing (a line that holds a secret
// is read this way and never seen).
bool skipInfoLines(int count);
// One line, its first `limit` bytes kept, spaces and tabs around them taken
// off.
bool readInfoText(std::string& text, size_t limit = 128);
// One line as a number, converted as a number field is (a comma, a space or
// any byte that cannot continue the number ends it); a value outside 32
// bits raises Overflow. `holdsNumber` tells a line with a number in it from
// one without (which counts as 0).
bool readInfoNumber(int32_t& value, bool* holdsNumber = nullptr);
// A connection speed: as readInfoNumber, but a speed too large for 32 bits
// is still a speed rather than an error.
bool readInfoSpeed(int32_t& value, bool* holdsNumber);
// A handle or descriptor number, at 64 bits.
bool readInfoHandle(int64_t& value, bool* holdsNumber);
// True only when `line`, blanks around it aside, is a COM port in one of
// the forms hosts write ("COM2:", "COM2", "2"); the port (0 to 32767) goes
// into `port`.
bool parseComPort(const std::string& line, int16_t* port);
// The security level line: `securityLevel`, and `levelHeld` when the line
// held a number.
void readInfoLevel(DoorInfo& info);
// True when `text` is nothing but 1 to 9 digits; their value goes into
// `value`.
bool smallNumber(const std::string& text, int32_t* value);
// True when the upper-cased words are equal.
bool sameWord(const std::string& text, const char* word);
