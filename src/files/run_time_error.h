// A numbered failure of a file operation, with its fixed message text.
// File operations raise these (throw) instead of returning them; the
// run-wide error trap catches every one of them once it is installed.
// Numbers and texts are fixed: operators look them up by number.
#pragma once

#include <cstdint>

enum RunTimeErrorNumber : int16_t {
  kOverflow = 6,
  kTypeMismatch = 13,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct RunTimeError {
  int16_t number;
  // The fixed message text of this error, e.g. "Input past end of file".
  const char* message() const;
};

// Raises error `number`.
[[noreturn]] void raiseRunTimeError(int16_t number);
