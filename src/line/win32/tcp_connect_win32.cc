// A line the door connects to itself (TOLVANE_COMn=tcp:HOST:PORT), for a
// host that listens on a local port and passes its number to the door. The
// connection is made without blocking and waited for a bounded time.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "platform/win32/win32_platform.h"

namespace {

constexpr int kConnectSeconds = 10;

SOCKET tryAddress(const addrinfo* address, std::string* why) {
  const SOCKET s = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
  if (s == INVALID_SOCKET) {
    *why = systemErrorText(static_cast<DWORD>(WSAGetLastError()));
    return INVALID_SOCKET;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    *why = systemErrorText(static_cast<DWORD>(WSAGetLastError()));
    closesocket(s);
    return INVALID_SOCKET;
  }
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit{kConnectSeconds, 0};
  const int ready = select(0, nullptr, &writable, &failed, &limit);
  int error = 0;
  int size = sizeof error;
  if (ready > 0 && FD_ISSET(s, &writable) &&
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
      error == 0)
    return s;
  if (ready == 0) {
    *why = "no answer";
  } else {
    if (error == 0) getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    *why = systemErrorText(static_cast<DWORD>(error != 0 ? error : WSAGetLastError()));
  }
  closesocket(s);
  return INVALID_SOCKET;
}

}  // namespace

uintptr_t connectTcp(const std::string& host, uint64_t port, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int answer = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (answer != 0) {
    *why = systemErrorText(static_cast<DWORD>(answer));
    return static_cast<uintptr_t>(INVALID_SOCKET);
  }
  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* address = found; address != nullptr && s == INVALID_SOCKET;
       address = address->ai_next)
    s = tryAddress(address, why);
  freeaddrinfo(found);
  return static_cast<uintptr_t>(s);
}
