// What TOLVANE_COMn names for the caller's line, read the same way on every
// platform: "stdio", "fd:N", "telnet:N", "tcp:HOST:PORT" (an address the door
// connects to), or a device. The platform supplies its default device for a
// port without a variable, what its numbers name (a descriptor, a handle)
// and which lines are its standard input and output; a line the door
// information file hands over (the run's LineChoice) takes the place of that
// default for its port. The line's name in messages and the look for a line
// on standard input and output are the same everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "line/line_choice.h"

enum class LineMapping {
  kPath,            // a device the door opens by its name
  kStdio,           // standard input and output
  kNumbered,        // fd:N, or a serial port handed over: whatever N turns out to be
  kNumberedSocket,  // a socket handed over: N must be a socket
  kTelnet,          // telnet:N, a socket carrying telnet
  kTcp,             // tcp:HOST:PORT
};

// The source of a line no variable names and no door information file hands
// over: the platform's own device for the port.
inline constexpr const char* kDefaultLineSource = "default";

struct LineName {
  LineMapping mapping = LineMapping::kPath;
  // As messages name the line: as the environment gave it, the default
  // device, or the handed-over line in the variable's words ("fd:N").
  std::string text;
  uint64_t number = 0;  // for the numbered kinds; the port for tcp:HOST:PORT
  std::string host;     // for tcp:HOST:PORT, without IPv6 brackets
  // Where the name comes from: the variable ("TOLVANE_COM1"), "drop file"
  // for a line the door information file hands over, or "default".
  std::string source;
};

// What a platform's line numbers are: at most `maxDigits` digits, called
// `kind` numbers in messages ("descriptor", "handle").
struct LineNumbers {
  int maxDigits;
  const char* kind;
};

// Reads TOLVANE_COM`port` (through the platform's environment). While it is
// unset or empty, the line `chosen` hands over stands in for `defaultDevice`
// when it is for this port; an empty default means the port has no device
// at all. False, with `reason` naming the port, when there is no line to
// open.
bool lineNameFor(int port, const LineChoice& chosen, const std::string& defaultDevice,
                 LineNumbers numbers, LineName* name, std::string* reason);

// The line as messages name it: "COM1 (/dev/ttyS0)", "COM3 (fd:5)".
std::string describeLine(int port, const LineName& name);
// The line with where its name comes from, as the console and the run's
// record give it: "COM1 = /dev/ttyS0 (default)", "COM1 = stdio (TOLVANE_COM1)".
// A sysop whose host hands the caller over on standard input and output
// sees there that a COM port went to the machine's own serial port.
std::string lineAssignment(int port, const LineName& name);

// A platform's reading of TOLVANE_COM`port` (lineNameFor with its own
// default device, number rules and the run's choice), and its rule for which
// named lines are the door's standard input or output.
using LineNaming = bool (*)(int port, LineName* name, std::string* reason);
using StdioRule = bool (*)(const LineName& name);
// True when some TOLVANE_COMn among `environment` (NAME=value entries up to
// a null pointer) names, as `nameFor` reads it, a line that `takesStdio`
// answers true for. Every port a door information file can give (1 to
// 32767) is looked at, not only the first four: any may be the caller's.
bool someLineTakesStdio(char** environment, LineNaming nameFor, StdioRule takesStdio);
// Once the run has chosen its line (`chosen` not null), true when that line
// (as `nameFor` reads it) is one `takesStdio` answers true for; before,
// whether some TOLVANE_COMn among `environment` names such a line.
bool runLineTakesStdio(const LineChoice* chosen, char** environment, LineNaming nameFor,
                       StdioRule takesStdio);
