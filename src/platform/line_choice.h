// The run's choice of the caller's line, made once the door information
// file has named it and before the line opens: so the console and the
// hang-up signal know early whether the caller is on standard input and
// output, and the console never writes to the caller's side.
#pragma once

#include <string>

// COM`port` is the run's line, as TOLVANE_COM`port` names it; while that
// variable is unset or empty, `line` (in the variable's own words: "stdio",
// "fd:N") stands in for the platform's default device, and an empty `line`
// keeps that default; with `socketOnly`, a handed-over line that turns out
// not to be a socket cannot be opened. Port 0 chooses no line (a local run).
void chooseLine(int port, const std::string& line, bool socketOnly = false);
