// What the Win32 line files share among themselves (not for the rest of the
// platform, which has win32_platform.h): the one open line and the calls
// each file makes of the others. COMn is what TOLVANE_COMn names, \\.\COMn
// without it, or the line the door information file hands over:
//  - a device name (\\.\COM7, \\.\CNCA0, a named pipe): opened for
//    overlapped I/O. A communications port keeps GetCommState's settings as
//    found (speed, size, parity, stop bits) with RTS/CTS flow control added
//    and XON/XOFF off (0x11 and 0x13 are a caller's keys and bytes of a
//    screen), DTR raised; at close the settings go back, but for DTR, which
//    stays as the door last set it.
//  - "stdio": standard input and output, a pipe or a socket the BBS gave
//    as both, raw bytes;
//  - "fd:N": a handle N the BBS passed, raw bytes: a socket (as Windows
//    BBSes hand doors their connection; plain, telnet commands that arrive
//    dropped); a port or pipe open for overlapped I/O, used as a device the
//    door opened but left open at the end; or another pipe, read by a
//    thread of the door's (on one synchronous handle a write then waits for
//    a read to end: Windows's rule);
//  - "telnet:N": a socket handle N speaking telnet;
//  - "tcp:HOST:PORT": a socket the door connects itself, plain as a passed
//    socket, closed at the end.
// A port whose modem status answers has carrier while RLSD is on, and DTR is
// the real DTR. Any other line (a virtual port, a port under Wine, which
// answers "not supported", a socket, a pipe) has carrier while the stream
// lasts: lost when a read or write fails or the peer closes; the first drop
// of DTR closes it for good (a socket is shut down).
// Received bytes are queued by the system (a pending read, the socket's
// buffer, a reader thread for a pipe) and taken in without waiting into the
// door's receive queue, which overruns rather than grows; writes wait at
// most until their deadline, a second at a time.
// The files: naming and choosing (line_choice_win32.cc), opening
// (line_open_win32.cc), the facility's calls sent to the line's kind
// (line_io_win32.cc), each kind (line_device_win32.cc, line_socket_win32.cc,
// line_handles_win32.cc), hanging up and closing (line_hangup_win32.cc).
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "line/line_name.h"
#include "line/line_protocol.h"
#include "line/serial_device.h"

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
// Back to no choice made, as at start: for the tests of the platform, which
// open many lines in one process.
void forgetLineChoice();
// Connects a stream socket to `host`:`port`, waiting a bounded time; the
// socket, or INVALID_SOCKET with `why` saying why not.
uintptr_t connectTcp(const std::string& host, uint64_t port, std::string* why);
// Puts the line back as found (port settings, socket mode). Safe to call
// more than once, and from the console control handler's thread.
void restoreLine();

// How the line is read and written.
enum class LineKind {
  // A handle open for overlapped I/O (a port, a pipe), opened by its name or
  // passed by the BBS: reads and writes wait in the system.
  kDevice,
  // A socket, passed or connected by the door: non-blocking while the door
  // has it, its news on one event.
  kSocket,
  // Other handles (standard input and output, a pipe the BBS opened for
  // synchronous I/O): a thread of the door's reads, another writes.
  kHandles,
};

constexpr size_t kChunk = 4096;
// Longest sleep in one write wait on a line whose carrier is looked at
// between waits (a port with modem lines); on any other line a second.
constexpr DWORD kModemPollMs = 100;
constexpr DWORD kWritePollMs = 1000;

// A device's state, and a port's settings as found, to put back.
struct LineDevice {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool comm = false;   // GetCommState answered: a communications port
  bool modem = false;  // GetCommModemStatus answered: carrier and DTR are real
  DCB found{};
  COMMTIMEOUTS foundTimeouts{};
  bool settingsPutBack = false;
  bool dtrRaised = true;
  bool readPending = false;
  bool writePending = false;
};

struct Line {
  bool open = false;
  LineKind kind = LineKind::kDevice;
  bool own = false;    // opened or connected here: closed here
  bool stdio = false;  // the door's standard input and output
  // The line is gone: hung up, ended, failed, or dropped by the door.
  bool dead = false;
  bool droppedForGood = false;
  LineDevice device;
  SOCKET socket = INVALID_SOCKET;
  bool socketModePutBack = false;
  HANDLE in = INVALID_HANDLE_VALUE;  // kHandles
  HANDLE out = INVALID_HANDLE_VALUE;
  LineProtocol protocol;
};

extern Line line;

// `*event`, created (manual- or auto-reset) the first time it is asked for.
HANDLE ensureEvent(HANDLE* event, bool manualReset);

// COM`port` as TOLVANE_COM`port` or the run's choice names it; every port
// has a default device, \\.\COMn (line_choice_win32.cc).
bool nameLine(int port, LineName* name, std::string* reason);

// A device (line_device_win32.cc). openDevice opens it by name; useDevice
// takes a handle open for overlapped I/O, a port getting the door's
// settings; on failure a device the door opened is closed again.
bool openDevice(const std::string& path, const std::string& what, std::string* reason);
bool useDevice(HANDLE device, bool owned, const std::string& what, std::string* reason);
// True when `handle` was opened for overlapped I/O, so that a read can wait
// in the system while the door writes.
bool isOverlapped(HANDLE handle);
void serviceDevice();
// RLSD on a port with modem lines; a port whose status no longer answers is
// gone.
bool modemCarrier();
DeviceWriteResult writeDevice(const std::string& data, int64_t deadline);
// A read in flight is cancelled, the byte it may hold going with it.
void cancelDeviceRead();
void putDeviceSettingsBack();
void dropDevice();
void closeDevice();
HANDLE deviceEvent();

// A socket (line_socket_win32.cc). isStreamSocket starts Winsock first.
void startWinsock();
bool isStreamSocket(uintptr_t handle);
// `telnet`: the door negotiates; otherwise telnet commands that arrive are
// dropped and what it sends goes unchanged.
bool openSocket(uintptr_t handle, bool telnet, const std::string& what, std::string* reason);
void serviceSocket();
DeviceWriteResult writeSocket(const std::string& data, int64_t deadline);
// The line protocol's send that never waits (line_protocol.h).
int64_t sendNow(const char* bytes, size_t size);
// Telnet's answers go out as far as the socket takes them at once.
void sendTelnetAnswers();
void putSocketModeBack();
void dropSocket();
HANDLE socketEvent();

// Other handles (line_handles_win32.cc).
bool openHandles(HANDLE in, HANDLE out, const std::string& what, std::string* reason);
void serviceHandles();
DeviceWriteResult writeHandles(const std::string& data, int64_t deadline);
void dropHandles();
HANDLE handlesEvent();
