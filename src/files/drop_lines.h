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
#include "files/name_key.h"

// Who is calling (a user's name, a node) is kept to this many bytes.
constexpr size_t kWhoBytes = 64;

// Reads `count` lines through, keeping nothing (a line that holds a secret
// is read this way and never seen).
bool skipInfoLines(int count);
// One line, its first `limit` bytes kept, spaces and tabs around them taken
// off. `key`, when given, takes the whole line in, however long; `whole`,
// when given, tells whether nothing but spaces followed the bytes kept.
bool readInfoText(std::string& text, size_t limit = 128, NameKey* key = nullptr,
                  bool* whole = nullptr);
// One line as a number, converted as a number field is (a comma, a space or
// any byte that cannot continue the number ends it); a value outside 32
// bits raises Overflow. `holdsNumber` tells a line with a number in it from
// one without (which counts as 0); `plain`, a line that is a plain number
// (plainNumber) from one that merely begins with one.
bool readInfoNumber(int32_t& value, bool* holdsNumber = nullptr, bool* plain = nullptr);
// A connection speed: as readInfoNumber, but a speed too large for 32 bits
// is still a speed rather than an error.
bool readInfoSpeed(int32_t& value, bool* holdsNumber, bool* plain = nullptr);
// A handle or descriptor number, at 64 bits: plain decimal digits (a minus
// sign before them, as hosts write -1 for none) and blanks around them;
// anything else is no handle, -1, and `holdsNumber` false.
bool readInfoHandle(int64_t& value, bool* holdsNumber);
// True only when `line`, blanks around it aside, is a COM port in one of
// the forms hosts write ("COM2:", "COM2", "2"); the port (0 to 32767) goes
// into `port`.
bool parseComPort(const std::string& line, int16_t* port);
// The security level line, line `line` of its format: `securityLevel`,
// `levelHeld` when the line held a number, and `levelDoubt` unless it is a
// plain number from 0 to 32767.
void readInfoLevel(DoorInfo& info, int line);
// True when `text` is nothing but 1 to 9 digits; their value goes into
// `value`.
bool smallNumber(const std::string& text, int32_t* value);
// True when `line` is a plain number as hosts write one: 1 to 9 decimal
// digits and nothing else but spaces around them. "&HFFFF", "1,00", "+1",
// "1.0" and "1e0" read as numbers, and none is plain.
bool plainNumber(const std::string& line, int32_t* value);
// The largest level a plain level line may hold.
constexpr int32_t kMaxPlainLevel = 32767;
// What a pass is told of line `line` when it is not a plain `what` ("line 5
// is not a plain number"), and of a level line.
std::string notPlain(int line, const char* what);
std::string notPlainLevel(int line);
// A connection speed from a line's text, converted as readInfoSpeed does;
// raises what the conversion raises but Overflow.
void convertSpeed(const std::string& text, int32_t& value, bool* holdsNumber);
// True when the upper-cased words are equal.
bool sameWord(const std::string& text, const char* word);
