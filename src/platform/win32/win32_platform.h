// What the Win32 platform files share among themselves (not for the door's
// own code). The wait in clock_win32.cc sleeps on the console's input, the
// line's event and the break event at once; every exit path puts back the
// console and the line; the console moves to standard error when the
// caller's line is the door's standard input and output.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The monotonic clock in nanoseconds (the performance counter), which the
// tick clock counts, and the milliseconds a wait may sleep until tick
// `deadline` begins (INFINITE for INT64_MAX, at least 1 before it).
int64_t monotonicNanoseconds();
DWORD msUntilTick(int64_t deadline);

// The console. Its keyboard's input handle, to wait on (nullptr when the
// door has no keyboard), and whether a decoded key already waits; asking
// takes in every input record the console holds, so a handle that was
// signalled for records that are no keys (key releases, focus, mouse) goes
// quiet again.
void startConsole();
HANDLE consoleInputHandle();
bool consoleHasBuffered();
// The door's key for one key press at the console: one character (from code
// page 437), or character 0 and the PC's scan code; "" for a press that is
// no key of the PC's (a modifier alone, Ctrl-Break, a character 437 lacks).
std::string consoleKeyOf(const KEY_EVENT_RECORD& key);
// Puts back the console's modes and output code page. Safe to call more
// than once, and from the console control handler's thread.
void restoreConsole();

// The caller's line. Its event, signalled when the line has news (received
// bytes, a failure, a hang-up), nullptr when no line is open or it has gone;
// serviceLine takes the news in without waiting and answers true when a
// received byte waits or the line went down during the call.
HANDLE lineWaitHandle();
bool serviceLine();
// True when the carrier can change without the line's event showing it (a
// port with modem lines): waits then wake every few ticks to look.
bool lineNeedsCarrierPolling();
// True when the run's line is the door's standard input and output (until
// the run has chosen its line, when some TOLVANE_COMn names "stdio"): the
// console then writes where consoleOutputFor() says, and reads its keyboard
// from the console itself.
bool lineTakesStdio();
// The run has chosen its line: the console's output is set up again when
// whether it is on standard input and output changed.
void retargetConsole();
// Back to no choice made, as at start: for the tests of the platform, which
// open many lines in one process.
void forgetLineChoice();
// Connects a stream socket to `host`:`port`, waiting a bounded time; the
// socket, or INVALID_SOCKET with `why` saying why not.
uintptr_t connectTcp(const std::string& host, uint64_t port, std::string* why);
// Puts the line back as found (port settings, socket mode). Safe to call
// more than once, and from the console control handler's thread.
void restoreLine();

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
