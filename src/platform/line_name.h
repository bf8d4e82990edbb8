// What TOLVANE_COMn names for the caller's line, read the same way on every
// platform: "stdio", "fd:N", "telnet:N", "tcp:HOST:PORT" (an address the door
// connects to), or a device. The platform supplies its default device for a
// port without a variable and what its numbers name (a descriptor, a
// handle); a line the door information file hands over takes the place of
// that default for its port.
#pragma once

#include <cstdint>
#include <string>

enum class LineMapping { kPath, kStdio, kNumbered, kTelnet, kTcp };

struct LineName {
  LineMapping mapping = LineMapping::kPath;
  std::string text;         // as the environment gave it, or the default device
  uint64_t number = 0;      // for fd:N and telnet:N; the port for tcp:HOST:PORT
  std::string host;         // for tcp:HOST:PORT, without IPv6 brackets
  bool socketOnly = false;  // handed over as a socket: anything else is refused
};

// Reads TOLVANE_COM`port`. `defaultDevice` is used when the variable is unset
// or empty; an empty default means the port has no device at all. A number
// longer than `maxDigits` digits is refused as not a `numberKind` number.
// False, with `reason` naming the port, when there is no line to open.
bool lineNameFor(int port, const std::string& defaultDevice, int maxDigits, const char* numberKind,
                 LineName* name, std::string* reason);

// The line the door information file hands over for COM`port`, in the
// variable's own words ("stdio", "fd:N"): used in place of the platform's
// default device while TOLVANE_COM`port` is unset or empty, and COM`port`
// becomes the run's line; with `socketOnly` it must be a socket. Port 0
// chooses no line at all (a local run).
void setHandedOverLine(int port, const std::string& line, bool socketOnly = false);
// The port chosen so, or -1 while none is.
int chosenLinePort();
