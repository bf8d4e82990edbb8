// What the POSIX line files share among themselves (not for the rest of the
// platform, which has posix_platform.h): the one open line and the calls
// each file makes of the others. COMn is whatever TOLVANE_COMn names
// (default /dev/ttyS0 to /dev/ttyS3): a device path, "stdio" (descriptor 0
// in, 1 out), "fd:N" (an inherited descriptor, raw bytes; a socket plain,
// with telnet commands that arrive dropped), "telnet:N" (an inherited
// socket carrying telnet) or "tcp:HOST:PORT" (a connection the door makes,
// plain like an inherited socket); without it, the line the door
// information file hands over. To the door the line is one of two:
//  - a modem line (a tty whose modem lines answer TIOCMGET): carrier is DCD,
//    DTR is the real DTR;
//  - any other stream (pty, socket, pipe): carrier is the stream itself, lost
//    when it hangs up, ends, or fails; the first DTR drop hangs it up for good.
// The files: naming and choosing (line_choice_posix.cc), opening
// (line_open_posix.cc), reads and the carrier (line_io_posix.cc), output
// gathering (line_output_posix.cc), terminal modes and modem lines
// (line_tty_posix.cc), hanging up and closing (line_hangup_posix.cc).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "line/line_name.h"
#include "line/line_protocol.h"
#include "line/serial_device.h"

// The caller's line: its input descriptor (-1 when none is open) and whether
// received bytes already wait in the door's own buffer.
int lineInputFd();
bool lineHasBuffered();
// Hands what deviceWrite gathered to the line, waiting for it as deviceWrite
// would. Every wait, every DTR change and closing flush first, and so does
// the console before it writes. False when this flush found the line gone.
bool flushLine();
// True when an open line has been found gone (hung up, ended, failed).
bool lineIsDown();
// True when the carrier can change without the descriptor showing it (a tty
// with modem lines): waits then wake at least every few ticks to look.
bool lineNeedsCarrierPolling();

// True when the run's line is on descriptor 0 or 1 ("stdio", "fd:0",
// "telnet:1", ...): the console then has no keyboard and writes where
// consoleOutputFor() says. Until the run has chosen its line (chooseLine),
// true when some TOLVANE_COMn names such a line.
bool lineTakesStdio();
// Back to no choice made, as at start: for the tests of the platform, which
// open many lines in one process.
void forgetLineChoice();

// Connects a stream socket to `host`:`port`, waiting a bounded time; the
// descriptor, or -1 with `why` saying why not.
int connectTcp(const std::string& host, uint64_t port, std::string* why);

// Put back the line. Safe to call more than once, from exit paths and after
// a signal. restoreLineModes uses only async-signal-safe calls on settings
// saved beforehand, so a fault's handler can call it; restoreLine first hands
// the line what it takes at once of the bytes still gathered for it, then
// puts its modes back.
void restoreLine();
void restoreLineModes();

// How the line's descriptors are read and written.
enum class LineKind {
  // A descriptor the door opened by its path: non-blocking for the run.
  kDevice,
  // A socket, inherited or connected by the door: send and recv with
  // per-call flags, so its own mode stays as the host set it.
  kSocket,
  // Inherited descriptors other than a socket (stdio, a pipe, a tty): their
  // open file description is shared with the BBS (and in stdio mode often
  // with standard error), so each is made non-blocking only for the length
  // of one call.
  kHandles,
};

// A terminal line's modes as found, to put back, and its modem lines.
struct LineTty {
  bool have = false;  // the line is a terminal whose modes the door set
  bool putBack = false;
  bool modem = false;  // its modem lines answer: carrier is DCD, DTR is real
  bool clocalForHangup = false;
  termios found{};
  int foundModemLines = 0;
  std::string path;  // the device, to reach it again after a hang-up
};

struct Line {
  bool open = false;
  LineKind kind = LineKind::kDevice;
  int in = -1;
  int out = -1;
  bool own = false;    // opened or connected here: closed here
  bool stdio = false;  // on descriptors 0 and 1, where SIGHUP is the hang-up
  // The line is gone: hung up, ended, failed, or dropped by the door.
  bool dead = false;
  bool droppedForGood = false;
  int inFlags = 0;  // the descriptors' flags as found
  int outFlags = 0;
  // While a call has made a borrowed descriptor non-blocking: which one
  // and its flags as found, to put back (also from a fault's handler).
  int borrowedFd = -1;
  int borrowedFlags = 0;
  LineTty tty;
  LineProtocol protocol;
  // Bytes handed to the line but not yet to the system (telnet-encoded),
  // and the tick by which the line must have taken them.
  std::string outgoing;
  size_t outgoingSent = 0;  // how much of `outgoing` the system has taken
  size_t triedAt = 0;       // `outgoing`'s size at the last hand-over
  int64_t outgoingDeadline = 0;
  bool handingOver = false;  // inside writeOutgoing, which reads the clock
  // The first bytes gathered while a screen is copied have been offered.
  bool gatheringOffered = false;
};

extern Line line;

// COM`port` as TOLVANE_COM`port` or the run's choice names it: COM1 to COM4
// are the first four serial ports, higher ports exist only when their
// variable names them (line_choice_posix.cc).
bool nameLine(int port, LineName* name, std::string* reason);

// Reads and writes as the line's kind needs them, never waiting
// (line_io_posix.cc).
ssize_t readSome(char* buffer, size_t size);
ssize_t writeSome(const char* bytes, size_t size);
bool wouldBlock(int error);
// The line protocol's send that never waits (line_protocol.h).
int64_t sendNow(const char* bytes, size_t size);
// Moves what the line has already received into the door's queue, without
// waiting. A read of end of file or a read error means the caller is gone.
void pullAvailable();
// Telnet's answers go out as far as the line takes them at once.
void sendTelnetAnswers();

// Hands gathered bytes to the system until no more than `leave` wait; with
// `wait` false, only what the line takes at once. Gives up, dropping what is
// left, on carrier loss or when the line takes nothing until tick
// `deadline` (line_output_posix.cc).
DeviceWriteResult writeOutgoing(int64_t deadline, size_t leave = 0, bool wait = true);

// Terminal lines (line_tty_posix.cc). takeTty sets up a line on a terminal:
// raw modes, and DTR and RTS raised on a modem line; false with `reason`
// when the modes cannot be set.
bool takeTty(const std::string& what, std::string* reason);
// DCD on a modem line; a line whose modem lines no longer answer is gone.
bool modemCarrier();
void setModemDtr(bool raised);
// Puts the terminal's modes back as found, once.
void putTermiosBack();
// Waits (bounded) for a modem line to send what the kernel still holds.
void drainModemOutput();
// putTermiosBack, and RTS as found: async-signal-safe.
void putTtyBack();
