// A numbered failure of a file operation, with its fixed message text.
// File operations raise these (throw) instead of returning them; the
// run-wide error trap catches every one of them once it is installed, and
// one raised before that reaches main's catch as any other exception does.
// Numbers and texts are fixed: operators look them up by number.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/filesys.h"

// The reader's own numbers; the file system's (53, 70, 75, 76) come with its
// answers.
enum RunTimeErrorNumber : int16_t {
  kOverflow = 6,
  kTypeMismatch = 13,
  kBadFileNameOrNumber = 52,
  kFileAlreadyOpen = 55,
  kInputPastEnd = 62,
  kBadFileName = 64,
};

struct RunTimeError : std::exception {
  explicit RunTimeError(int16_t errorNumber) : number(errorNumber) {}
  int16_t number;
  // Where it happened, as the reader tells it: the file number (0 for none)
  // and the line the failing read began on (0 outside any line: an open or
  // a close).
  int fileNumber = 0;
  int32_t line = 0;
  // The fixed message text of this error, e.g. "Input past end of file".
  const char* message() const;
  const char* what() const noexcept override { return message(); }
};

// Raises error `number`.
[[noreturn]] void raiseRunTimeError(int16_t number);
