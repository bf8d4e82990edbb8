// The caller's end of a real Windows line, for the device contract test
// (src/line/serial_device_contract_test.cc): a loopback connection whose
// door end is handed over by number, a named pipe the door opens by its name
// (as it opens \\.\COMn) or whose client end opened for overlapped I/O it is
// handed, or a loopback listener the door connects to. Every wait here is
// bounded, so a fault fails a test instead of hanging it. The same class,
// member for member, is written for POSIX in line_peer_posix.h.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

enum class PeerKind {
  kSocket,        // a connected socket whose other end the door is given by number
  kDevice,        // a device the door opens by its name
  kPassedDevice,  // a device whose open handle the door is given by number
  kListener,      // a host that listens for the door's own connection
};

constexpr const char* kPeerNumberKind = "handle";
constexpr const char* kMissingDevice = "\\\\.\\COM97";
constexpr int64_t kUnusedHandle = 123456;
constexpr DWORD kPeerWaitMs = 10000;

inline void setCom1(const std::string& value) { _putenv_s("TOLVANE_COM1", value.c_str()); }

inline bool doorWatchesLine() { return lineWaitHandle() != nullptr; }

class LinePeer {
 public:
  LinePeer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;
  ~LinePeer() {
    finishBackground();
    if (caller_ != INVALID_SOCKET) closesocket(caller_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    if (notSocket_ != nullptr) CloseHandle(notSocket_);
    if (notSocketWriter_ != nullptr) CloseHandle(notSocketWriter_);
    if (ownsDoorEnd_ && doorEnd_ != 0) {
      if (kind_ == PeerKind::kSocket) {
        closesocket(static_cast<SOCKET>(doorEnd_));
      } else {
        CloseHandle(reinterpret_cast<HANDLE>(doorEnd_));
      }
    }
    CloseHandle(overlapped_.hEvent);
  }

  bool setUp(PeerKind kind) {
    kind_ = kind;
    switch (kind) {
      case PeerKind::kSocket: {
        if (!listen()) return false;
        caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (caller_ == INVALID_SOCKET ||
            ::connect(caller_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0)
          return false;
        const SOCKET door = accept(listener_, nullptr, nullptr);
        if (door == INVALID_SOCKET) return false;
        doorEnd_ = static_cast<int64_t>(door);
        boundWaits();
        return true;
      }
      case PeerKind::kDevice:
      case PeerKind::kPassedDevice: {
        doorName_ = "\\\\.\\pipe\\tolvane-line-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(++pipes_);
        server_ = CreateNamedPipeA(doorName_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                   0, nullptr);
        if (server_ == INVALID_HANDLE_VALUE) return false;
        if (kind == PeerKind::kDevice) return true;
        HANDLE client = CreateFileA(doorName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (client == INVALID_HANDLE_VALUE) return false;
        doorEnd_ = static_cast<int64_t>(reinterpret_cast<uintptr_t>(client));
        return true;
      }
      case PeerKind::kListener:
        if (!listen()) return false;
        doorName_ = "tcp:127.0.0.1:" + std::to_string(ntohs(address_.sin_port));
        return true;
    }
    return false;
  }
  int64_t doorHandle() const { return doorEnd_; }
  const std::string& doorName() const { return doorName_; }
  int64_t notSocketHandle() {
    if (!CreatePipe(&notSocket_, &notSocketWriter_, nullptr, 0)) return -1;
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(notSocket_));
  }

  // Once the door has opened its line: the listener takes the door's
  // connection, the pipe's server end its client.
  bool connect() {
    if (kind_ == PeerKind::kListener) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(listener_, &readable);
      timeval wait{static_cast<long>(kPeerWaitMs / 1000), 0};
      if (select(0, &readable, nullptr, nullptr, &wait) != 1) return false;
      caller_ = accept(listener_, nullptr, nullptr);
      if (caller_ == INVALID_SOCKET) return false;
      boundWaits();
      return true;
    }
    if (server_ == INVALID_HANDLE_VALUE) return true;
    if (ConnectNamedPipe(server_, &overlapped_)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    return error == ERROR_IO_PENDING && complete(nullptr);
  }

  bool sends(const std::string& bytes) {
    if (server_ != INVALID_HANDLE_VALUE) {
      DWORD count = 0;
      return finish(WriteFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                              &overlapped_),
                    &count) &&
             count == bytes.size();
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = send(caller_, bytes.data() + done,
                         static_cast<int>(std::min<size_t>(bytes.size() - done, 65536)), 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::string receives(size_t count) {
    std::string got;
    std::string buffer(65536, '\0');
    while (got.size() < count) {
      const size_t want = std::min(buffer.size(), count - got.size());
      DWORD n = 0;
      if (server_ != INVALID_HANDLE_VALUE) {
        if (!finish(
                ReadFile(server_, buffer.data(), static_cast<DWORD>(want), nullptr, &overlapped_),
                &n))
          break;
      } else {
        const int r = recv(caller_, buffer.data(), static_cast<int>(want), 0);
        if (r <= 0) break;
        n = static_cast<DWORD>(r);
      }
      if (n == 0) break;
      got.append(buffer.data(), n);
    }
    return got;
  }
  bool seesEnd() {
    char buffer[4096];
    for (int reads = 0; reads < 100000; ++reads) {
      if (server_ != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        if (finish(ReadFile(server_, buffer, sizeof buffer, nullptr, &overlapped_), &n)) continue;
        return GetLastError() == ERROR_BROKEN_PIPE;
      }
      const int n = recv(caller_, buffer, sizeof buffer, 0);
      if (n == 0) return true;
      if (n < 0) return WSAGetLastError() != WSAETIMEDOUT;
    }
    return false;
  }
  void hangsUp() {
    finishBackground();
    if (server_ != INVALID_HANDLE_VALUE) {
      CloseHandle(server_);
      server_ = INVALID_HANDLE_VALUE;
    } else {
      closesocket(caller_);
      caller_ = INVALID_SOCKET;
    }
  }
  bool stopsSending() {
    if (kind_ != PeerKind::kSocket && kind_ != PeerKind::kListener) return false;
    return shutdown(caller_, SD_SEND) == 0;
  }
  bool deliversBeforeHangUp() const {
    return kind_ == PeerKind::kSocket || kind_ == PeerKind::kListener;
  }
  bool doorEndOpen() const {
    if (doorEnd_ == 0) return false;
    if (kind_ == PeerKind::kSocket) {
      int type = 0;
      int size = sizeof type;
      return getsockopt(static_cast<SOCKET>(doorEnd_), SOL_SOCKET, SO_TYPE,
                        reinterpret_cast<char*>(&type), &size) == 0;
    }
    return GetFileType(reinterpret_cast<HANDLE>(doorEnd_)) != FILE_TYPE_UNKNOWN;
  }
  void doorClosedItsEnd() { ownsDoorEnd_ = false; }

  void sendInBackground(std::string bytes) {
    background_ = std::thread([this, bytes = std::move(bytes)] { backgroundOk_ = sends(bytes); });
  }
  void receiveInBackground(size_t count) {
    background_ = std::thread([this, count] {
      backgroundReceived_ = receives(count);
      backgroundOk_ = backgroundReceived_.size() == count;
    });
  }
  bool finishBackground() {
    if (background_.joinable()) background_.join();
    return backgroundOk_;
  }
  bool backgroundDone() const { return backgroundOk_; }
  const std::string& backgroundReceived() const { return backgroundReceived_; }

 private:
  bool listen() {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return false;
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address_;
    return bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) == 0 &&
           getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size) == 0 &&
           ::listen(listener_, 1) == 0;
  }
  void boundWaits() {
    DWORD timeout = kPeerWaitMs;
    setsockopt(caller_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout), sizeof timeout);
    setsockopt(caller_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&timeout), sizeof timeout);
  }
  // The caller's pipe operation that `started` (ReadFile's or WriteFile's
  // answer), waited for; false with the system's error for GetLastError.
  bool finish(BOOL started, DWORD* count) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    return complete(count);
  }
  // Waits (bounded) for the caller's pipe operation in flight.
  bool complete(DWORD* count) {
    DWORD done = 0;
    if (GetOverlappedResult(server_, &overlapped_, &done, FALSE)) {
      if (count != nullptr) *count = done;
      return true;
    }
    if (GetLastError() != ERROR_IO_INCOMPLETE && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(overlapped_.hEvent, kPeerWaitMs) != WAIT_OBJECT_0) {
      CancelIoEx(server_, &overlapped_);
      GetOverlappedResult(server_, &overlapped_, &done, TRUE);
      SetLastError(WAIT_TIMEOUT);
      return false;
    }
    const BOOL ok = GetOverlappedResult(server_, &overlapped_, &done, FALSE);
    if (count != nullptr) *count = done;
    return ok != 0;
  }

  PeerKind kind_ = PeerKind::kSocket;
  SOCKET caller_ = INVALID_SOCKET;
  SOCKET listener_ = INVALID_SOCKET;
  sockaddr_in address_{};
  HANDLE server_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};
  HANDLE notSocket_ = nullptr;
  HANDLE notSocketWriter_ = nullptr;
  int64_t doorEnd_ = 0;
  bool ownsDoorEnd_ = true;
  std::string doorName_;
  inline static int pipes_ = 0;
  std::thread background_;
  std::atomic<bool> backgroundOk_{false};
  std::string backgroundReceived_;
};
