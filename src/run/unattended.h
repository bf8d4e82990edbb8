// Runs in which nobody may be at the other end, said at once rather than
// after the run's two minutes:
//  - A local logon whose password is asked at the console's keyboard, where
//    the console has none (a run from cron or a service, input from a pipe
//    or /dev/null, a keyboard that is another gate's or has the door in its
//    background). It would wait in silence for keys that cannot come, and
//    is refused at once instead: a gate fails closed.
//  - A caller's line that no TOLVANE_COMn names, which is the machine's own
//    serial port: right for a modem there, and where a telnet host forgot
//    the variable, a screen sent to a port nobody is on. Nothing on the
//    port can tell the two apart, so the run goes on as ever (a caller who
//    is not there is refused when the two minutes are over), and says so.
// Each is said on the console and noted as the cause in the run's record.
#pragma once

#include <cstdint>

// True, having said why, when the run is a local logon (no caller's line)
// and the console has no keyboard; the run then ends with the failure
// ending.
bool localLogonWithoutKeyboard(bool localLogon);

// Says so when COM`port`, the caller's line, is the platform's own device
// for that port (nothing names the line).
void noteDefaultLine(int16_t port);
