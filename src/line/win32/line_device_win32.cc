// The Win32 line on a handle open for overlapped I/O: a port or pipe the
// door opens by its name, or one the BBS passed. A read waits in the system
// for the next byte while the door does other work; a write waits at most
// until its deadline.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "line/line_protocol.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/clock.h"
#include "platform/win32/win32_platform.h"

namespace {

// How long a cancelled read or write may take to come back.
constexpr DWORD kCancelMs = 1000;

// Kept outside the line: the system may still write into them while a
// cancelled operation comes back.
OVERLAPPED readOverlapped{};
OVERLAPPED writeOverlapped{};
char readBuffer[kChunk];

// Waits a bounded time for a cancelled operation to come back; false when
// it has not, and its buffer must stay reserved.
bool finishCancelled(OVERLAPPED* overlapped, DWORD* count) {
  if (WaitForSingleObject(overlapped->hEvent, kCancelMs) != WAIT_OBJECT_0) return false;
  GetOverlappedResult(line.device.handle, overlapped, count, FALSE);
  return true;
}

// A port's read asks for one byte, which with no time-outs set completes as
// soon as a byte arrives; anything else returns what it has.
void issueDeviceRead() {
  const DWORD size = line.device.comm ? 1 : static_cast<DWORD>(sizeof readBuffer);
  if (ReadFile(line.device.handle, readBuffer, size, nullptr, &readOverlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    line.device.readPending = true;
  } else {
    line.dead = true;
  }
}

// Collects the read in flight; false while it is still on its way.
bool collectDeviceRead() {
  DWORD count = 0;
  if (!GetOverlappedResult(line.device.handle, &readOverlapped, &count, FALSE)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return false;
    line.device.readPending = false;
    if (error != ERROR_OPERATION_ABORTED) line.dead = true;
    return true;
  }
  line.device.readPending = false;
  if (count > 0) {
    takeReceived(line.protocol, readBuffer, count);
  } else if (!line.device.comm) {
    line.dead = true;  // the other end of a pipe has closed
  }
  return true;
}

}  // namespace

void cancelDeviceRead() {
  if (!line.device.readPending) return;
  CancelIoEx(line.device.handle, &readOverlapped);
  DWORD count = 0;
  if (finishCancelled(&readOverlapped, &count)) line.device.readPending = false;
}

void serviceDevice() {
  // Bounded, so that a caller who floods the line cannot hold the door here.
  for (int reads = 0; reads < 4096 && !line.dead; ++reads) {
    if (!line.device.readPending) issueDeviceRead();
    if (line.dead || !collectDeviceRead()) return;
  }
}

bool modemCarrier() {
  DWORD status = 0;
  if (!GetCommModemStatus(line.device.handle, &status)) {
    line.dead = true;
    return false;
  }
  return (status & MS_RLSD_ON) != 0;
}

DeviceWriteResult writeDevice(const std::string& data, int64_t deadline) {
  LineDevice& device = line.device;
  size_t done = 0;
  while (done < data.size()) {
    if (!deviceCarrier()) return kWriteCarrierLost;
    const DWORD size = static_cast<DWORD>(std::min(data.size() - done, kChunk));
    if (!WriteFile(device.handle, data.data() + done, size, nullptr, &writeOverlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      line.dead = true;
      return kWriteCarrierLost;
    }
    device.writePending = true;
    for (;;) {
      DWORD count = 0;
      if (GetOverlappedResult(device.handle, &writeOverlapped, &count, FALSE)) {
        device.writePending = false;
        done += count;
        break;
      }
      if (GetLastError() != ERROR_IO_INCOMPLETE) {
        device.writePending = false;
        line.dead = true;
        return kWriteCarrierLost;
      }
      const bool late = clockTick() >= deadline;
      const bool lost = !late && device.modem && !modemCarrier();
      if (late || lost) {
        // What the port took before the cancel is sent; the rest is dropped.
        CancelIoEx(device.handle, &writeOverlapped);
        if (finishCancelled(&writeOverlapped, &count)) device.writePending = false;
        return late ? kWriteStalled : kWriteCarrierLost;
      }
      DWORD ms = msUntilTick(deadline);
      const DWORD cap = device.modem ? kModemPollMs : kWritePollMs;
      if (ms > cap) ms = cap;
      waitForAny(&writeOverlapped.hEvent, 1, ms);
    }
  }
  return kWriteDone;
}

void putDeviceSettingsBack() {
  LineDevice& device = line.device;
  if (!device.comm || device.settingsPutBack) return;
  device.settingsPutBack = true;
  DCB settings = device.found;
  settings.fDtrControl = device.dtrRaised ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  SetCommState(device.handle, &settings);
  SetCommTimeouts(device.handle, &device.foundTimeouts);
}

bool useDevice(HANDLE handle, bool owned, const std::string& what, std::string* reason) {
  ensureEvent(&readOverlapped.hEvent, true);
  ensureEvent(&writeOverlapped.hEvent, true);
  LineDevice& device = line.device;
  line.kind = LineKind::kDevice;
  line.own = owned;
  device.handle = handle;
  device.found.DCBlength = sizeof device.found;
  device.comm = GetCommState(handle, &device.found) != 0;
  if (!device.comm) return true;
  GetCommTimeouts(handle, &device.foundTimeouts);
  DCB settings = device.found;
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
  if (!SetCommState(handle, &settings) || !SetCommTimeouts(handle, &none)) {
    const DWORD error = GetLastError();
    SetCommState(handle, &device.found);
    SetCommTimeouts(handle, &device.foundTimeouts);
    if (owned) CloseHandle(handle);
    *reason = what + ": " + systemErrorText(error);
    return false;
  }
  DWORD status = 0;
  device.modem = GetCommModemStatus(handle, &status) != 0;
  return true;
}

bool openDevice(const std::string& path, const std::string& what, std::string* reason) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *reason = what + ": " + systemErrorText(GetLastError());
    return false;
  }
  return useDevice(handle, true, what, reason);
}

// Asked of the system's own file mode.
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

void dropDevice() {
  putDeviceSettingsBack();
  cancelDeviceRead();
  if (line.device.writePending) CancelIoEx(line.device.handle, &writeOverlapped);
  CloseHandle(line.device.handle);
}

void closeDevice() {
  cancelDeviceRead();
  if (line.own) CloseHandle(line.device.handle);
}

HANDLE deviceEvent() { return readOverlapped.hEvent; }
