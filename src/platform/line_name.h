// What TOLVANE_COMn names for the caller's line, read the same way on every
// platform: "stdio", "fd:N", "telnet:N", or a device. The platform supplies
// its default device for a port without a variable and what its numbers
// name (a descriptor, a handle).
#pragma once

#include <cstdint>
#include <string>

enum class LineMapping { kPath, kStdio, kNumbered, kTelnet };

struct LineName {
  LineMapping mapping = LineMapping::kPath;
  std::string text;     // as the environment gave it, or the default device
  uint64_t number = 0;  // for fd:N and telnet:N
};

// Reads TOLVANE_COM`port`. `defaultDevice` is used when the variable is unset
// or empty; an empty default means the port has no device at all. A number
// longer than `maxDigits` digits is refused as not a `numberKind` number.
// False, with `reason` naming the port, when there is no line to open.
bool lineNameFor(int port, const std::string& defaultDevice, int maxDigits, const char* numberKind,
                 LineName* name, std::string* reason);
