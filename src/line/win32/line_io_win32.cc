// The Win32 line's reads, writes and carrier, each sent to the line's kind.
#include <windows.h>

#include <cstdint>
#include <string>

#include "line/line_protocol.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

bool deviceCarrier() {
  if (!line.open || line.dead) return false;
  serviceLine();
  if (line.dead) return false;
  if (line.kind == LineKind::kDevice && line.device.modem) return modemCarrier();
  return true;
}

bool deviceInputWaiting() {
  if (!line.open) return false;
  if (!line.protocol.received.hasByte()) serviceLine();
  return line.protocol.received.hasByte();
}

int deviceReadByte() { return line.protocol.received.takeByte(); }

void deviceDiscardInput() {
  if (!line.open) return;
  if (line.kind == LineKind::kDevice && line.device.comm && !line.dead) {
    // The byte a read in flight may already hold goes too.
    cancelDeviceRead();
    PurgeComm(line.device.handle, PURGE_RXCLEAR);
  } else {
    // A socket or pipe has no queue to flush: what it holds is read and
    // dropped, telnet negotiations in it still answered.
    serviceLine();
  }
  line.protocol.received.clear();
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t deadline) {
  if (!line.open) return kWriteCarrierLost;
  if (!line.protocol.telnet) {
    switch (line.kind) {
      case LineKind::kDevice:
        return writeDevice(bytes, deadline);
      case LineKind::kSocket:
        return writeSocket(bytes, deadline);
      case LineKind::kHandles:
        return writeHandles(bytes, deadline);
    }
  }
  // Telnet is only ever on a socket.
  std::string wire;
  encodeForLine(line.protocol, bytes, &wire);
  return writeSocket(wire, deadline);
}

HANDLE lineWaitHandle() {
  if (!line.open || line.dead) return nullptr;
  switch (line.kind) {
    case LineKind::kDevice:
      return deviceEvent();
    case LineKind::kSocket:
      return socketEvent();
    case LineKind::kHandles:
      return handlesEvent();
  }
  return nullptr;
}

bool serviceLine() {
  if (!line.open) return false;
  if (!line.dead) {
    switch (line.kind) {
      case LineKind::kDevice:
        serviceDevice();
        break;
      case LineKind::kSocket:
        serviceSocket();
        break;
      case LineKind::kHandles:
        serviceHandles();
        break;
    }
    if (line.dead) return true;
  }
  return line.protocol.received.hasByte();
}

bool lineNeedsCarrierPolling() {
  return line.open && line.kind == LineKind::kDevice && line.device.modem && !line.dead;
}
