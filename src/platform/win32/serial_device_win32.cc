// The caller's line on Windows. COMn is what TOLVANE_COMn names, \\.\COMn
// without it:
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
//    dropped); a port or pipe open for overlapped
//    I/O, used as a device the door opened but left open at the end; or
//    another pipe, read by a thread of the door's (on one synchronous
//    handle a write then waits for a read to end: Windows's rule);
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
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/serial_device.h"
#include "platform/win32/win32_platform.h"
#include "terminal/line_name.h"
#include "terminal/receive_queue.h"
#include "terminal/telnet_line.h"
#include "terminal/wipe.h"

namespace {

enum class Kind { kDevice, kSocket, kHandles };

constexpr size_t kChunk = 4096;
// Longest sleep in one write wait on a port with modem lines, whose carrier
// is looked at between waits; on any other line a second.
constexpr DWORD kModemPollMs = 100;
constexpr DWORD kWritePollMs = 1000;
// How long a cancelled read or write may take to come back.
constexpr DWORD kCancelMs = 1000;

// A thread reading a pipe the door cannot wait on otherwise: it blocks in
// ReadFile and hands what it gets over under the lock.
struct HandleReader {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE source = INVALID_HANDLE_VALUE;
  HANDLE thread = nullptr;
  HANDLE news = nullptr;  // manual-reset: bytes or the end wait
  std::string bytes;
  bool ended = false;
};

// A thread writing to a pipe, so that a reader who takes nothing holds up
// that thread and not the door: one job at a time.
struct HandleWriter {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE target = INVALID_HANDLE_VALUE;
  HANDLE thread = nullptr;
  HANDLE job = nullptr;   // auto-reset: a job was handed over
  HANDLE done = nullptr;  // manual-reset: no job in flight
  std::string bytes;
  bool busy = false;
  bool failed = false;
};

struct Line {
  bool open = false;
  Kind kind = Kind::kDevice;
  bool telnet = false;  // the telnet layer is on, in `telnetMode`
  TelnetMode telnetMode = TelnetMode::kNegotiating;
  // The line is gone: hung up, ended, failed, or dropped by the door.
  bool dead = false;
  bool droppedForGood = false;

  HANDLE device = INVALID_HANDLE_VALUE;
  bool ownDevice = false;  // opened here, closed here; a passed handle stays open
  bool comm = false;       // GetCommState answered: a communications port
  bool modem = false;      // GetCommModemStatus answered: carrier and DTR are real
  DCB found{};
  COMMTIMEOUTS foundTimeouts{};
  bool settingsPutBack = false;
  bool dtrRaised = true;
  bool readPending = false;
  bool writePending = false;

  SOCKET socket = INVALID_SOCKET;
  bool ownSocket = false;  // connected here, closed here
  bool socketModePutBack = false;

  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool stdio = false;

  ReceiveQueue received;
};

Line line;
// Kept outside the line: the system may still write into them while a
// cancelled operation comes back.
OVERLAPPED readOverlapped{};
OVERLAPPED writeOverlapped{};
char readBuffer[kChunk];
HANDLE socketEvent = nullptr;
HandleReader reader;
HandleWriter writer;
bool winsockStarted = false;

HANDLE ensureEvent(HANDLE* event, bool manualReset) {
  if (*event == nullptr) *event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
  return *event;
}

bool lineNameFor(int port, LineName* name, std::string* reason) {
  return lineNameFor(port, "\\\\.\\COM" + std::to_string(port), 18, "handle", name, reason);
}

// Windows ignores a handle value's two low bits: 9 is handle 8.
bool isStdHandle(uintptr_t handle) {
  const uintptr_t in = reinterpret_cast<uintptr_t>(GetStdHandle(STD_INPUT_HANDLE));
  const uintptr_t out = reinterpret_cast<uintptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
  const uintptr_t tags = 3;
  return (handle & ~tags) != 0 &&
         ((handle & ~tags) == (in & ~tags) || (handle & ~tags) == (out & ~tags));
}

bool takesStdio(const LineName& name) {
  return name.mapping == LineMapping::kStdio ||
         ((name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kTelnet) &&
          isStdHandle(static_cast<uintptr_t>(name.number)));
}

void startWinsock() {
  if (winsockStarted) return;
  WSADATA data;
  winsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

bool isStreamSocket(uintptr_t handle) {
  startWinsock();
  int type = 0;
  int size = sizeof type;
  return getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE,
                    reinterpret_cast<char*>(&type), &size) == 0 &&
         type == SOCK_STREAM;
}

void appendReceived(const char* bytes, size_t size) {
  if (line.telnet) {
    // One buffer for the decoded bytes, kept for the run: a caller who
    // floods the line costs no allocation per read.
    static std::string data;
    telnetReceive(bytes, size, &data);
    line.received.add(data);
    wipeBytes(data.data(), data.size());
    data.clear();
  } else {
    line.received.add(bytes, size);
  }
}

// --- A device opened for overlapped I/O ---------------------------------------

// Waits a bounded time for a cancelled operation to come back; false when
// it has not, and its buffer must stay reserved.
bool finishCancelled(OVERLAPPED* overlapped, DWORD* count) {
  if (WaitForSingleObject(overlapped->hEvent, kCancelMs) != WAIT_OBJECT_0) return false;
  GetOverlappedResult(line.device, overlapped, count, FALSE);
  return true;
}

void cancelDeviceRead() {
  if (!line.readPending) return;
  CancelIoEx(line.device, &readOverlapped);
  DWORD count = 0;
  if (finishCancelled(&readOverlapped, &count)) line.readPending = false;
}

// A port's read asks for one byte, which with no time-outs set completes as
// soon as a byte arrives; anything else returns what it has.
void issueDeviceRead() {
  const DWORD size = line.comm ? 1 : static_cast<DWORD>(sizeof readBuffer);
  if (ReadFile(line.device, readBuffer, size, nullptr, &readOverlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    line.readPending = true;
  } else {
    line.dead = true;
  }
}

// Collects the read in flight; false while it is still on its way.
bool collectDeviceRead() {
  DWORD count = 0;
  if (!GetOverlappedResult(line.device, &readOverlapped, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return false;
    line.readPending = false;
    if (error != ERROR_OPERATION_ABORTED) line.dead = true;
    return true;
  }
  line.readPending = false;
  if (count > 0) {
    appendReceived(readBuffer, count);
  } else if (!line.comm) {
    line.dead = true;  // the other end of a pipe has closed
  }
  return true;
}

void serviceDevice() {
  // Bounded, so that a caller who floods the line cannot hold the door here.
  for (int reads = 0; reads < 4096 && !line.dead; ++reads) {
    if (!line.readPending) issueDeviceRead();
    if (line.dead || !collectDeviceRead()) return;
  }
}

bool modemCarrier() {
  DWORD status = 0;
  if (!GetCommModemStatus(line.device, &status)) {
    line.dead = true;
    return false;
  }
  return (status & MS_RLSD_ON) != 0;
}

DeviceWriteResult writeDevice(const std::string& data, int64_t deadline) {
  size_t done = 0;
  while (done < data.size()) {
    if (!deviceCarrier()) return kWriteCarrierLost;
    const DWORD size = static_cast<DWORD>(std::min(data.size() - done, kChunk));
    if (!WriteFile(line.device, data.data() + done, size, nullptr, &writeOverlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      line.dead = true;
      return kWriteCarrierLost;
    }
    line.writePending = true;
    for (;;) {
      DWORD count = 0;
      if (GetOverlappedResult(line.device, &writeOverlapped, &count, FALSE)) {
        line.writePending = false;
        done += count;
        break;
      }
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        line.writePending = false;
        line.dead = true;
        return kWriteCarrierLost;
      }
      const bool late = clockTick() >= deadline;
      const bool lost = !late && line.modem && !modemCarrier();
      if (late || lost) {
        // What the port took before the cancel is sent; the rest is dropped.
        CancelIoEx(line.device, &writeOverlapped);
        if (finishCancelled(&writeOverlapped, &count)) line.writePending = false;
        return late ? kWriteStalled : kWriteCarrierLost;
      }
      DWORD ms = msUntilTick(deadline);
      const DWORD cap = line.modem ? kModemPollMs : kWritePollMs;
      if (ms > cap) ms = cap;
      waitForAny(&writeOverlapped.hEvent, 1, ms);
    }
  }
  return kWriteDone;
}

void putDeviceSettingsBack() {
  if (!line.comm || line.settingsPutBack) return;
  line.settingsPutBack = true;
  DCB settings = line.found;
  settings.fDtrControl = line.dtrRaised ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  SetCommState(line.device, &settings);
  SetCommTimeouts(line.device, &line.foundTimeouts);
}

// Takes `device`, open for overlapped I/O, as the caller's line; a port gets
// the door's settings. On failure a device the door opened is closed again.
bool useDevice(HANDLE device, bool owned, const std::string& what, std::string* reason) {
  line.kind = Kind::kDevice;
  line.device = device;
  line.ownDevice = owned;
  line.found.DCBlength = sizeof line.found;
  line.comm = GetCommState(device, &line.found) != 0;
  if (!line.comm) return true;
  GetCommTimeouts(device, &line.foundTimeouts);
  DCB settings = line.found;
  settings.fBinary = TRUE;
  settings.fOutxCtsFlow = TRUE;
  settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDsrSensitivity = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fErrorChar = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
  // No time-outs: a read waits for its byte, a write for the port to take
  // it; the door bounds both with its own waits.
  COMMTIMEOUTS none{};
  if (!SetCommState(device, &settings) || !SetCommTimeouts(device, &none)) {
    const DWORD error = GetLastError();
    SetCommState(device, &line.found);
    SetCommTimeouts(device, &line.foundTimeouts);
    if (owned) CloseHandle(device);
    *reason = what + ": " + systemErrorText(error);
    return false;
  }
  DWORD status = 0;
  line.modem = GetCommModemStatus(device, &status) != 0;
  return true;
}

bool openDevice(const std::string& path, const std::string& what, std::string* reason) {
  HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    *reason = what + ": " + systemErrorText(GetLastError());
    return false;
  }
  return useDevice(device, true, what, reason);
}

// True when `handle` was opened for overlapped I/O, so that a read can wait
// in the system while the door writes. Asked of the system's own file mode.
bool isOverlapped(HANDLE handle) {
  struct StatusBlock {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  };
  using Query = LONG(NTAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
  constexpr int kFileModeInformation = 16;
  constexpr ULONG kSynchronous = 0x10 | 0x20;  // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto query = ntdll != nullptr ? reinterpret_cast<Query>(reinterpret_cast<void*>(
                                      GetProcAddress(ntdll, "NtQueryInformationFile")))
                                : nullptr;
  if (query == nullptr) return false;
  StatusBlock status{};
  ULONG mode = 0;
  return query(handle, &status, &mode, sizeof mode, kFileModeInformation) >= 0 &&
         (mode & kSynchronous) == 0;
}

// --- A socket ----------------------------------------------------------------

// Telnet answers go out when they can, never waiting: a client that reads
// nothing gets them ahead of the next screen bytes.
void flushTelnetNow() {
  std::string& pending = telnetOutgoing();
  while (!pending.empty() && !line.dead) {
    const int n = send(line.socket, pending.data(), static_cast<int>(pending.size()), 0);
    if (n > 0) {
      pending.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return;
    line.dead = true;
  }
}

void serviceSocket() {
  WSANETWORKEVENTS events;
  WSAEnumNetworkEvents(line.socket, socketEvent, &events);
  for (int reads = 0; reads < 16 && !line.dead; ++reads) {
    const int n = recv(line.socket, readBuffer, static_cast<int>(sizeof readBuffer), 0);
    if (n > 0) {
      appendReceived(readBuffer, static_cast<size_t>(n));
      continue;
    }
    // The end of the stream, or a failure: the caller is gone.
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) line.dead = true;
    break;
  }
  if (line.telnet) flushTelnetNow();
}

DeviceWriteResult writeSocket(const std::string& data, int64_t deadline) {
  size_t done = 0;
  while (done < data.size()) {
    if (!deviceCarrier()) return kWriteCarrierLost;
    const int size = static_cast<int>(std::min(data.size() - done, kChunk));
    const int n = send(line.socket, data.data() + done, size, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (clockTick() >= deadline) return kWriteStalled;
      DWORD ms = msUntilTick(deadline);
      if (ms > kWritePollMs) ms = kWritePollMs;
      // Room to send shows on the socket's event (FD_WRITE), as does
      // anything received meanwhile, which the carrier look takes in.
      waitForAny(&socketEvent, 1, ms);
      continue;
    }
    line.dead = true;
    return kWriteCarrierLost;
  }
  return kWriteDone;
}

void putSocketModeBack() {
  if (line.kind != Kind::kSocket || line.socketModePutBack || line.droppedForGood) return;
  line.socketModePutBack = true;
  // The BBS's socket goes back to blocking, as sockets are handed to doors.
  WSAEventSelect(line.socket, nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(line.socket, FIONBIO, &blocking);
}

// A socket handed over as plain bytes (fd:N, or the door's own tcp:
// connection) comes from a host that speaks telnet with the caller itself:
// what the door sends goes unchanged, and a command that still arrives is
// dropped rather than taken for keys.
bool openSocket(uintptr_t handle, bool telnet, const std::string& what, std::string* reason) {
  line.kind = Kind::kSocket;
  line.socket = static_cast<SOCKET>(handle);
  line.telnet = true;
  line.telnetMode = telnet ? TelnetMode::kNegotiating : TelnetMode::kPlain;
  // Readable, writable and closed all show on one event, which the door's
  // wait sleeps on; the socket is non-blocking while the door has it.
  if (ensureEvent(&socketEvent, true) == nullptr ||
      WSAEventSelect(line.socket, socketEvent, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    *reason = what + ": " + systemErrorText(static_cast<DWORD>(WSAGetLastError()));
    return false;
  }
  return true;
}

// --- Pipes and other handles ----------------------------------------------------

DWORD WINAPI readerMain(void*) {
  char buffer[kChunk];
  for (;;) {
    DWORD count = 0;
    const BOOL ok = ReadFile(reader.source, buffer, sizeof buffer, &count, nullptr);
    AcquireSRWLockExclusive(&reader.lock);
    if (ok && count > 0) {
      // No more waits here between two looks of the door's than its receive
      // queue holds: what a flooding caller sends beyond that is dropped
      // here, as the queue would drop it.
      const size_t room = kReceiveQueueBytes - std::min(reader.bytes.size(), kReceiveQueueBytes);
      reader.bytes.append(buffer, std::min<size_t>(count, room));
    } else {
      reader.ended = true;
    }
    const bool ended = reader.ended;
    SetEvent(reader.news);
    ReleaseSRWLockExclusive(&reader.lock);
    if (ended) return 0;
  }
}

DWORD WINAPI writerMain(void*) {
  for (;;) {
    WaitForSingleObject(writer.job, INFINITE);
    AcquireSRWLockExclusive(&writer.lock);
    std::string bytes;
    bytes.swap(writer.bytes);
    ReleaseSRWLockExclusive(&writer.lock);
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
      DWORD written = 0;
      ok = WriteFile(writer.target, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                     &written, nullptr) &&
           written > 0;
      done += written;
    }
    AcquireSRWLockExclusive(&writer.lock);
    writer.busy = false;
    if (!ok) writer.failed = true;
    SetEvent(writer.done);
    ReleaseSRWLockExclusive(&writer.lock);
  }
}

void serviceHandles() {
  AcquireSRWLockExclusive(&reader.lock);
  std::string bytes;
  bytes.swap(reader.bytes);
  const bool ended = reader.ended;
  if (!ended) ResetEvent(reader.news);
  ReleaseSRWLockExclusive(&reader.lock);
  if (!bytes.empty()) appendReceived(bytes.data(), bytes.size());
  if (ended) line.dead = true;
  AcquireSRWLockShared(&writer.lock);
  if (writer.failed) line.dead = true;
  ReleaseSRWLockShared(&writer.lock);
}

// Waits until the writer has no job in flight or the deadline passes.
bool writerIdleBy(int64_t deadline) {
  for (;;) {
    AcquireSRWLockShared(&writer.lock);
    const bool busy = writer.busy;
    ReleaseSRWLockShared(&writer.lock);
    if (!busy) return true;
    if (clockTick() >= deadline) return false;
    DWORD ms = msUntilTick(deadline);
    if (ms > kWritePollMs) ms = kWritePollMs;
    waitForAny(&writer.done, 1, ms);
  }
}

DeviceWriteResult writeHandles(const std::string& data, int64_t deadline) {
  if (!deviceCarrier()) return kWriteCarrierLost;
  // A job still in flight from an earlier send that stalled goes first.
  if (!writerIdleBy(deadline)) return kWriteStalled;
  if (!deviceCarrier()) return kWriteCarrierLost;
  AcquireSRWLockExclusive(&writer.lock);
  writer.bytes = data;
  writer.busy = true;
  ResetEvent(writer.done);
  ReleaseSRWLockExclusive(&writer.lock);
  SetEvent(writer.job);
  if (!writerIdleBy(deadline)) return kWriteStalled;
  return deviceCarrier() ? kWriteDone : kWriteCarrierLost;
}

bool startThread(HANDLE* thread, LPTHREAD_START_ROUTINE main) {
  *thread = CreateThread(nullptr, 0, main, nullptr, 0, nullptr);
  return *thread != nullptr;
}

bool openHandles(HANDLE in, HANDLE out, const std::string& what, std::string* reason) {
  line.kind = Kind::kHandles;
  line.in = in;
  line.out = out;
  for (HANDLE handle : {in, out}) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)) {
      *reason = what + ": " + systemErrorText(ERROR_INVALID_HANDLE);
      return false;
    }
  }
  // Each thread serves one line for the whole run: a door opens one line.
  if (reader.thread == nullptr) {
    reader.source = in;
    if (ensureEvent(&reader.news, true) == nullptr || !startThread(&reader.thread, readerMain)) {
      *reason = what + ": " + systemErrorText(GetLastError());
      return false;
    }
  }
  if (writer.thread == nullptr) {
    writer.target = out;
    if (ensureEvent(&writer.job, false) == nullptr || ensureEvent(&writer.done, true) == nullptr ||
        !startThread(&writer.thread, writerMain)) {
      *reason = what + ": " + systemErrorText(GetLastError());
      return false;
    }
    SetEvent(writer.done);
  }
  return true;
}

// --- Dropping the line ------------------------------------------------------------

// The first DTR drop on a line without modem lines: the caller's end must
// see the line go, so the door gives it up (a socket is shut down, which
// reaches the peer even while the BBS holds its own handle).
void dropForGood() {
  switch (line.kind) {
    case Kind::kDevice:
      putDeviceSettingsBack();
      cancelDeviceRead();
      if (line.writePending) CancelIoEx(line.device, &writeOverlapped);
      CloseHandle(line.device);
      break;
    case Kind::kSocket:
      putSocketModeBack();
      shutdown(line.socket, SD_BOTH);
      closesocket(line.socket);
      break;
    case Kind::kHandles: {
      if (reader.thread != nullptr) CancelSynchronousIo(reader.thread);
      if (writer.thread != nullptr) CancelSynchronousIo(writer.thread);
      CloseHandle(line.in);
      if (line.out != line.in) CloseHandle(line.out);
      if (line.stdio) {
        // Standard input and output lead nowhere now, rather than to
        // handles the system may give out again.
        HANDLE null =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        SetStdHandle(STD_INPUT_HANDLE, null);
        SetStdHandle(STD_OUTPUT_HANDLE, null);
      }
      break;
    }
  }
  line.dead = true;
  line.droppedForGood = true;
}

}  // namespace

bool deviceOpen(int port, std::string* reason) {
  if (line.open) deviceClose();
  line = Line{};
  ensureEvent(&readOverlapped.hEvent, true);
  ensureEvent(&writeOverlapped.hEvent, true);
  LineName name;
  if (!lineNameFor(port, &name, reason)) return false;
  const std::string what = describeLine(port, name);

  bool opened = false;
  switch (name.mapping) {
    case LineMapping::kPath:
      opened = openDevice(name.text, what, reason);
      break;
    case LineMapping::kStdio: {
      HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
      HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
      line.stdio = true;
      const uintptr_t socket = reinterpret_cast<uintptr_t>(in);
      opened = isStreamSocket(socket) ? openSocket(socket, false, what, reason)
                                      : openHandles(in, out, what, reason);
      // Standard streams carry the bytes as they are, a socket among them.
      line.telnet = false;
      break;
    }
    case LineMapping::kNumbered: {
      HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(name.number));
      const DWORD type = GetFileType(handle);
      if (isStreamSocket(static_cast<uintptr_t>(name.number))) {
        opened = openSocket(static_cast<uintptr_t>(name.number), false, what, reason);
      } else if (name.socketOnly) {
        // Named as a socket in the door information file, and none.
        *reason = what + ": not a socket";
      } else if ((type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) && isOverlapped(handle)) {
        // A port or pipe the BBS opened for overlapped I/O: the door's
        // reads and writes go through the system as on a port it opens.
        opened = useDevice(handle, false, what, reason);
      } else if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        opened = openHandles(handle, handle, what, reason);
      } else if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        *reason = what + ": " + systemErrorText(ERROR_INVALID_HANDLE);
      } else {
        // A file or some other object that happens to have this number.
        *reason = what + ": not a socket or pipe";
      }
      break;
    }
    case LineMapping::kTelnet:
      if (!isStreamSocket(static_cast<uintptr_t>(name.number))) {
        *reason = what + ": not a socket";
      } else {
        opened = openSocket(static_cast<uintptr_t>(name.number), true, what, reason);
      }
      break;
    case LineMapping::kTcp: {
      startWinsock();
      std::string why;
      const uintptr_t socket = connectTcp(name.host, name.number, &why);
      if (socket == static_cast<uintptr_t>(INVALID_SOCKET)) {
        *reason = what + ": " + why;
        break;
      }
      opened = openSocket(socket, false, what, reason);
      if (!opened) closesocket(static_cast<SOCKET>(socket));
      line.ownSocket = opened;
      break;
    }
  }
  if (!opened) {
    line = Line{};
    return false;
  }
  line.open = true;
  if (line.telnet) {
    telnetStart(line.telnetMode);
    flushTelnetNow();
  }
  return true;
}

bool deviceCarrier() {
  if (!line.open || line.dead) return false;
  serviceLine();
  if (line.dead) return false;
  if (line.kind == Kind::kDevice && line.modem) return modemCarrier();
  return true;
}

bool deviceInputWaiting() {
  if (!line.open) return false;
  if (!line.received.hasByte()) serviceLine();
  return line.received.hasByte();
}

int deviceReadByte() { return line.received.takeByte(); }

void deviceDiscardInput() {
  if (!line.open) return;
  if (line.kind == Kind::kDevice && line.comm && !line.dead) {
    // The byte a read in flight may already hold goes too.
    cancelDeviceRead();
    PurgeComm(line.device, PURGE_RXCLEAR);
  } else {
    // A socket or pipe has no queue to flush: what it holds is read and
    // dropped, telnet negotiations in it still answered.
    serviceLine();
  }
  line.received.clear();
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t deadline) {
  if (!line.open) return kWriteCarrierLost;
  if (!line.telnet) {
    switch (line.kind) {
      case Kind::kDevice:
        return writeDevice(bytes, deadline);
      case Kind::kSocket:
        return writeSocket(bytes, deadline);
      case Kind::kHandles:
        return writeHandles(bytes, deadline);
    }
  }
  std::string wire;
  wire.swap(telnetOutgoing());
  telnetEncode(bytes, &wire);
  return writeSocket(wire, deadline);
}

void deviceSetDtr(bool raised) {
  if (!line.open) return;
  if (line.kind == Kind::kDevice && line.modem && !line.droppedForGood) {
    if (EscapeCommFunction(line.device, raised ? SETDTR : CLRDTR)) {
      line.dtrRaised = raised;
      return;
    }
  }
  if (!raised && !line.droppedForGood) dropForGood();
}

void deviceShutDown() {
  if (!line.open || line.kind != Kind::kSocket || line.droppedForGood) return;
  shutdown(line.socket, SD_BOTH);
  line.dead = true;
}

void deviceClose() {
  if (!line.open) return;
  if (line.telnet && !line.dead) flushTelnetNow();
  restoreLine();
  if (line.kind == Kind::kDevice && !line.droppedForGood) {
    cancelDeviceRead();
    if (line.ownDevice) CloseHandle(line.device);
  }
  if (line.kind == Kind::kSocket && line.ownSocket && !line.droppedForGood)
    closesocket(line.socket);
  if (line.telnet) telnetStop();
  line = Line{};
}

HANDLE lineWaitHandle() {
  if (!line.open || line.dead) return nullptr;
  switch (line.kind) {
    case Kind::kDevice:
      return readOverlapped.hEvent;
    case Kind::kSocket:
      return socketEvent;
    case Kind::kHandles:
      return reader.news;
  }
  return nullptr;
}

bool serviceLine() {
  if (!line.open) return false;
  if (!line.dead) {
    switch (line.kind) {
      case Kind::kDevice:
        serviceDevice();
        break;
      case Kind::kSocket:
        serviceSocket();
        break;
      case Kind::kHandles:
        serviceHandles();
        break;
    }
    if (line.dead) return true;
  }
  return line.received.hasByte();
}

bool lineNeedsCarrierPolling() {
  return line.open && line.kind == Kind::kDevice && line.modem && !line.dead;
}

void restoreLine() {
  if (!line.open) return;
  if (line.kind == Kind::kDevice && !line.droppedForGood) putDeviceSettingsBack();
  putSocketModeBack();
}

bool lineTakesStdio() { return runLineTakesStdio(_environ, lineNameFor, takesStdio); }
