// A local logon that nobody can answer: its password is asked at the
// console's keyboard, and a console without one (a run from cron or a
// service, input from a pipe or /dev/null, a keyboard that is another
// gate's or has the door in its background) would keep the run waiting its
// whole two minutes in silence before the refusal. The run says so at once,
// on the console and in its record, and is refused at once: a gate fails
// closed.
#pragma once

// True, having said why on the console and noted it for the run's record,
// when the run is a local logon (no caller's line) and the console has no
// keyboard; the run then ends with the failure ending.
bool localLogonWithoutKeyboard(bool localLogon);
