// The end of the Win32 line: DTR, the door hanging up, the line put back as
// found and closed.
#include <windows.h>
#include <winsock2.h>

#include "line/line_protocol.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

// The first DTR drop on a line without modem lines: the caller's end must
// see the line go, so the door gives it up (a socket is shut down, which
// reaches the peer even while the BBS holds its own handle).
void dropForGood() {
  switch (line.kind) {
    case LineKind::kDevice:
      dropDevice();
      break;
    case LineKind::kSocket:
      dropSocket();
      break;
    case LineKind::kHandles:
      dropHandles();
      break;
  }
  line.dead = true;
  line.droppedForGood = true;
}

}  // namespace

void deviceSetDtr(bool raised) {
  if (!line.open) return;
  if (line.kind == LineKind::kDevice && line.device.modem && !line.droppedForGood) {
    if (EscapeCommFunction(line.device.handle, raised ? SETDTR : CLRDTR)) {
      line.device.dtrRaised = raised;
      return;
    }
  }
  if (!raised && !line.droppedForGood) dropForGood();
}

void deviceShutDown() {
  if (!line.open || line.kind != LineKind::kSocket || line.droppedForGood) return;
  shutdown(line.socket, SD_BOTH);
  line.dead = true;
}

void deviceClose() {
  if (!line.open) return;
  if (line.protocol.telnet) sendTelnetAnswers();
  restoreLine();
  if (line.kind == LineKind::kDevice && !line.droppedForGood) closeDevice();
  if (line.kind == LineKind::kSocket && line.own && !line.droppedForGood) closesocket(line.socket);
  stopLineProtocol(line.protocol);
  line = Line{};
}

void restoreLine() {
  if (!line.open) return;
  if (line.kind == LineKind::kDevice && !line.droppedForGood) putDeviceSettingsBack();
  putSocketModeBack();
}

// A port on Windows is never reached again by its name once opened.
std::string lineDevicePath() { return ""; }
