// The Win32 line on a socket: one the BBS passed, standard input and output
// as a socket, or a connection the door made itself. Non-blocking while the
// door has it; readable, writable and closed all show on one event, which
// the door's wait sleeps on.
#include <winsock2.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "line/line_protocol.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/clock.h"
#include "platform/win32/win32_platform.h"

namespace {

HANDLE event = nullptr;
bool winsockStarted = false;
char receiveBuffer[kChunk];

}  // namespace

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

int64_t sendNow(const char* bytes, size_t size) {
  const int n = send(line.socket, bytes, static_cast<int>(size), 0);
  if (n > 0) return n;
  return n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

void sendTelnetAnswers() {
  if (!line.dead && !flushTelnetNow(sendNow)) line.dead = true;
}

void serviceSocket() {
  WSANETWORKEVENTS events;
  WSAEnumNetworkEvents(line.socket, event, &events);
  for (int reads = 0; reads < 16 && !line.dead; ++reads) {
    const int n = recv(line.socket, receiveBuffer, static_cast<int>(sizeof receiveBuffer), 0);
    if (n > 0) {
      takeReceived(line.protocol, receiveBuffer, static_cast<size_t>(n));
      continue;
    }
    // The end of the stream, or a failure: the caller is gone.
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) line.dead = true;
    break;
  }
  if (line.protocol.telnet) sendTelnetAnswers();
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
      waitForAny(&event, 1, ms);
      continue;
    }
    line.dead = true;
    return kWriteCarrierLost;
  }
  return kWriteDone;
}

void putSocketModeBack() {
  if (line.kind != LineKind::kSocket || line.socketModePutBack || line.droppedForGood) return;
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
  line.kind = LineKind::kSocket;
  line.socket = static_cast<SOCKET>(handle);
  line.protocol.telnet = true;
  line.protocol.mode = telnet ? TelnetMode::kNegotiating : TelnetMode::kPlain;
  if (ensureEvent(&event, true) == nullptr ||
      WSAEventSelect(line.socket, event, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    *reason = what + ": " + systemErrorText(static_cast<DWORD>(WSAGetLastError()));
    return false;
  }
  return true;
}

void dropSocket() {
  putSocketModeBack();
  shutdown(line.socket, SD_BOTH);
  closesocket(line.socket);
}

HANDLE socketEvent() { return event; }
