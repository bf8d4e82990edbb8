// The Win32 line on handles the door cannot wait on otherwise (standard
// input and output, a pipe the BBS opened for synchronous I/O): a thread of
// the door's reads, another writes, so that neither a caller who sends
// nothing nor one who reads nothing holds up the door.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "line/line_protocol.h"
#include "line/receive_queue.h"
#include "line/serial_device.h"
#include "line/win32/line_win32.h"
#include "platform/clock.h"
#include "platform/win32/win32_platform.h"

namespace {

// The reader blocks in ReadFile and hands what it gets over under the lock.
struct HandleReader {
  SRWLOCK lock = SRWLOCK_INIT;
  HANDLE source = INVALID_HANDLE_VALUE;
  HANDLE thread = nullptr;
  HANDLE news = nullptr;  // manual-reset: bytes or the end wait
  std::string bytes;
  bool ended = false;
};

// The writer takes one job at a time.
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

HandleReader reader;
HandleWriter writer;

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

bool startThread(HANDLE* thread, LPTHREAD_START_ROUTINE main) {
  *thread = CreateThread(nullptr, 0, main, nullptr, 0, nullptr);
  return *thread != nullptr;
}

}  // namespace

void serviceHandles() {
  AcquireSRWLockExclusive(&reader.lock);
  std::string bytes;
  bytes.swap(reader.bytes);
  const bool ended = reader.ended;
  if (!ended) ResetEvent(reader.news);
  ReleaseSRWLockExclusive(&reader.lock);
  if (!bytes.empty()) takeReceived(line.protocol, bytes.data(), bytes.size());
  if (ended) line.dead = true;
  AcquireSRWLockShared(&writer.lock);
  if (writer.failed) line.dead = true;
  ReleaseSRWLockShared(&writer.lock);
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

bool openHandles(HANDLE in, HANDLE out, const std::string& what, std::string* reason) {
  line.kind = LineKind::kHandles;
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

void dropHandles() {
  if (reader.thread != nullptr) CancelSynchronousIo(reader.thread);
  if (writer.thread != nullptr) CancelSynchronousIo(writer.thread);
  CloseHandle(line.in);
  if (line.out != line.in) CloseHandle(line.out);
  if (line.stdio) {
    // Standard input and output lead nowhere now, rather than to handles
    // the system may give out again.
    HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, null);
    SetStdHandle(STD_OUTPUT_HANDLE, null);
  }
}

HANDLE handlesEvent() { return reader.news; }
