// The fixed texts of the run-time errors. Operators look them up by number,
// so neither a number nor a text may ever change.
#include "step/run_time_error.h"

const char* RunTimeError::message() const {
  switch (number) {
    case kOverflow:
      return "Overflow";
    case kTypeMismatch:
      return "Type mismatch";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kInputPastEnd:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kPermissionDenied:
      return "Permission denied";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
  }
  // No file operation raises any other number; this only keeps a stray one
  // printable.
  return "Unprintable error";
}

void raiseRunTimeError(int16_t number) { throw RunTimeError(number); }
