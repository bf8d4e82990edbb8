// Opening the caller's line on Windows: which kind of line its name gives
// (line_win32.h), told apart by what the handle is, and the end of open.
#include <windows.h>
#include <winsock2.h>

#include <cstdint>
#include <string>

#include "line/line_name.h"
#include "line/line_protocol.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

Line line;

HANDLE ensureEvent(HANDLE* event, bool manualReset) {
  if (*event == nullptr) *event = CreateEventW(nullptr, manualReset, FALSE, nullptr);
  return *event;
}

namespace {

bool openStdio(const std::string& what, std::string* reason) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  line.stdio = true;
  const uintptr_t socket = reinterpret_cast<uintptr_t>(in);
  const bool opened = isStreamSocket(socket) ? openSocket(socket, false, what, reason)
                                             : openHandles(in, out, what, reason);
  // Standard streams carry the bytes as they are, a socket among them.
  line.protocol.telnet = false;
  return opened;
}

// A handle the BBS passed, by its number: whatever it turns out to be.
bool openNumbered(uintptr_t number, bool socketOnly, const std::string& what, std::string* reason) {
  HANDLE handle = reinterpret_cast<HANDLE>(number);
  const DWORD type = GetFileType(handle);
  if (isStreamSocket(number)) return openSocket(number, false, what, reason);
  if (socketOnly) {
    // Named as a socket in the door information file, and none.
    *reason = what + ": not a socket";
    return false;
  }
  if ((type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) && isOverlapped(handle)) {
    // A port or pipe the BBS opened for overlapped I/O: the door's reads
    // and writes go through the system as on a port it opens.
    return useDevice(handle, false, what, reason);
  }
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    return openHandles(handle, handle, what, reason);
  }
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    *reason = what + ": " + systemErrorText(ERROR_INVALID_HANDLE);
  } else {
    // A file or some other object that happens to have this number.
    *reason = what + ": not a socket or pipe";
  }
  return false;
}

bool openTcp(const LineName& name, const std::string& what, std::string* reason) {
  startWinsock();
  std::string why;
  const uintptr_t socket = connectTcp(name.host, name.number, &why);
  if (socket == static_cast<uintptr_t>(INVALID_SOCKET)) {
    *reason = what + ": " + why;
    return false;
  }
  if (!openSocket(socket, false, what, reason)) {
    closesocket(static_cast<SOCKET>(socket));
    return false;
  }
  line.own = true;
  return true;
}

bool openNamed(const LineName& name, const std::string& what, std::string* reason) {
  switch (name.mapping) {
    case LineMapping::kPath:
      return openDevice(name.text, what, reason);
    case LineMapping::kStdio:
      return openStdio(what, reason);
    case LineMapping::kNumbered:
    case LineMapping::kNumberedSocket:
      return openNumbered(static_cast<uintptr_t>(name.number),
                          name.mapping == LineMapping::kNumberedSocket, what, reason);
    case LineMapping::kTelnet:
      if (!isStreamSocket(static_cast<uintptr_t>(name.number))) {
        *reason = what + ": not a socket";
        return false;
      }
      return openSocket(static_cast<uintptr_t>(name.number), true, what, reason);
    case LineMapping::kTcp:
      return openTcp(name, what, reason);
  }
  return false;
}

}  // namespace

bool deviceOpen(int port, std::string* reason) {
  if (line.open) deviceClose();
  line = Line{};
  LineName name;
  if (!nameLine(port, &name, reason)) return false;
  if (!openNamed(name, describeLine(port, name), reason)) {
    line = Line{};
    return false;
  }
  line.open = true;
  if (!startLineProtocol(line.protocol, sendNow)) line.dead = true;
  return true;
}
