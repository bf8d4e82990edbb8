// What TOLVANE_COMn names for the caller's line, read the same way on every
// platform: "stdio", "fd:N", "telnet:N", "tcp:HOST:PORT" (an address the door
// connects to), or a device. The platform supplies its default device for a
// port without a variable, what its numbers name (a descriptor, a handle)
// and which lines are its standard input and output; a line the door
// information file hands over takes the place of that default for its port.
// The line's name in messages and the look for a line on standard input and
// output are the same everywhere.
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

// The line as messages name it: "COM1 (/dev/ttyS0)", "COM3 (fd:5)".
std::string describeLine(int port, const LineName& name);

// A platform's reading of TOLVANE_COM`port` (lineNameFor with its own
// default device and number rules), and its rule for which named lines are
// the door's standard input or output.
using LineNaming = bool (*)(int port, LineName* name, std::string* reason);
using StdioRule = bool (*)(const LineName& name);
// True when some TOLVANE_COMn among `environment` (NAME=value entries up to
// a null pointer) names, as `nameFor` reads it, a line that `takesStdio`
// answers true for. Every port a door information file can give (1 to
// 32767) is looked at, not only the first four: any may be the caller's.
bool someLineTakesStdio(char** environment, LineNaming nameFor, StdioRule takesStdio);

// The line the door information file hands over for COM`port`, in the
// variable's own words ("stdio", "fd:N"): used in place of the platform's
// default device while TOLVANE_COM`port` is unset or empty, and COM`port`
// becomes the run's line; with `socketOnly` it must be a socket. Port 0
// chooses no line at all (a local run).
void setHandedOverLine(int port, const std::string& line, bool socketOnly = false);
// The port chosen so, or -1 while none is.
int chosenLinePort();
// Once the run has chosen its line, true when that line (as `nameFor`
// reads it) is one `takesStdio` answers true for; before, whether some
// TOLVANE_COMn among `environment` names such a line (someLineTakesStdio).
bool runLineTakesStdio(char** environment, LineNaming nameFor, StdioRule takesStdio);
