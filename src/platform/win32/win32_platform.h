// What the Win32 platform files of every wing share among themselves (not
// for the door's own code): the clock, the break event and the wait on
// handles, system error texts and the files the door makes. The console's
// and the line's own are console/win32/console_win32.h and
// line/win32/line_win32.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The monotonic clock in nanoseconds (the performance counter), which the
// tick clock counts, and the milliseconds a wait may sleep until tick
// `deadline` begins (INFINITE for INT64_MAX, at least 1 before it).
int64_t monotonicNanoseconds();
DWORD msUntilTick(int64_t deadline);
// `ns` in whole milliseconds, rounded up, short of INFINITE.
DWORD msFromNs(int64_t ns);

// Ctrl-C, Ctrl-Break and the console's closing. The console control
// handler only records the event and sets breakEvent(); the door acts on it
// at its next checkpoint (every clock reading and every wait): everything
// is put back and the process ends with STATUS_CONTROL_C_EXIT, never with a
// status the BBS would take for a pass. A door that does not reach a
// checkpoint within a couple of seconds is put back and ended by the
// handler itself.
HANDLE breakEvent();
void actOnBreak();

// Waits like WaitForMultipleObjects for any of `handles` (at most three)
// or `ms`, and acts on a break that comes meanwhile. Answers the index of
// the signalled handle, or -1 when the time ran out (or the wait failed).
int waitForAny(const HANDLE* handles, DWORD count, DWORD ms);

// FormatMessage's text for a system error code, without its line end.
std::string systemErrorText(DWORD error);

// Opens a file the door writes or makes (the run's log, the console's file,
// the lockout's state file, "hangup.now") with `access` and `disposition`,
// shared with every other opener. A reparse point at its name (a symbolic
// link, a junction) is never followed and is refused. The handle, or
// INVALID_HANDLE_VALUE with GetLastError set and `why` in words.
HANDLE openOwnFile(const std::string& path, DWORD access, DWORD disposition, std::string* why);
