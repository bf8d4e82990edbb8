// The run's choice of the caller's line, made once the door information
// file has named it and before the line opens: so the console and the
// hang-up signal know early whether the caller is on standard input and
// output, and the console never writes to the caller's side. The line goes
// from the file to the device as the file gives it, a port, a kind and a
// handle.
#pragma once

#include <cstdint>
#include <string>

// How the host hands the caller's line over.
enum class LineHandedOver : int8_t {
  kComPort,       // a COM port number, mapped through TOLVANE_COMn
  kStdio,         // the caller on standard input and output
  kSocket,        // an inherited socket: plain bytes, telnet commands dropped
  kSerialHandle,  // an inherited serial port: carrier and DTR as on a modem
};

struct LineChoice {
  int port = 0;  // COM`port` is the run's line; 0 chooses none (a local run)
  LineHandedOver kind = LineHandedOver::kComPort;
  int64_t handle = 0;  // the inherited socket or port, for those two kinds
};

// COM`choice.port` is the run's line, as TOLVANE_COM`port` names it. While
// that variable is unset or empty, a line handed over as anything but a COM
// port stands in for the platform's default device of that port; one handed
// over as a socket that turns out to be none cannot be opened.
void chooseLine(const LineChoice& choice);
// The chosen line as the console and the run's record name it, "COM1 =
// /dev/ttyS0 (default)"; empty when no line is chosen (a local run) or
// there is none to name.
std::string chosenLineText();
// The inherited descriptor the chosen line is taken from (a socket or port
// the door information file hands over, fd:N, telnet:N), kept when the
// door closes what the host left open (platform/descriptors.h); -1 when the
// line is none of those (standard input and output, a device the door
// opens, an address it connects to, no line at all), and on Windows, which
// closes nothing.
int chosenLineDescriptor();
// True when the chosen line is the platform's own device for its COM port
// (on Linux COM1 is /dev/ttyS0): no TOLVANE_COMn names the line and the
// door information file hands none over in its place.
bool chosenLineIsDefault();
// The judge's, once the run has split (platform/line_process.h): the
// caller's line as chosen is given up in this process (standard input and
// output point at /dev/null, a descriptor or handle the line is named by
// is closed, but never the handle `keep`), so that only the line's process
// reaches the caller. Nothing on a platform that never splits.
void giveUpChosenLine(int64_t keep);
