// The caller's end of a real POSIX line, for the device contract test
// (src/line/serial_device_contract_test.cc): a socket pair, a pty whose
// slave the door opens by its path or is handed, or a loopback listener the
// door connects to. Every wait here is bounded, so a fault fails a test
// instead of hanging it. The same class, member for member, is written for
// Windows in line_peer_win32.h.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "line/posix/line_posix.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/loopback_posix.h"

// What the caller's end is.
enum class PeerKind {
  kSocket,        // a connected socket whose other end the door is given by number
  kDevice,        // a device the door opens by its name
  kPassedDevice,  // a device whose open handle the door is given by number
  kListener,      // a host that listens for the door's own connection
};

// What this platform's numbers are called, and names and numbers that name
// nothing.
constexpr const char* kPeerNumberKind = "descriptor";
constexpr const char* kMissingDevice = "/nonexistent/ttyQ9";
constexpr int64_t kUnusedHandle = 987;
constexpr int kPeerWaitMs = 10000;

inline void setCom1(const std::string& value) {
  if (value.empty()) {
    unsetenv("TOLVANE_COM1");
  } else {
    setenv("TOLVANE_COM1", value.c_str(), 1);
  }
}

// True while the door's wait watches the line.
inline bool doorWatchesLine() { return lineInputFd() >= 0; }

class LinePeer {
 public:
  LinePeer() = default;
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;
  ~LinePeer() {
    finishBackground();
    for (int fd : {caller_, listener_, spare_, notSocket_}) {
      if (fd >= 0) close(fd);
    }
    if (doorEnd_ >= 0 && ownsDoorEnd_) close(doorEnd_);
  }

  bool setUp(PeerKind kind) {
    kind_ = kind;
    switch (kind) {
      case PeerKind::kSocket: {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        doorEnd_ = ends[0];
        caller_ = ends[1];
        return true;
      }
      case PeerKind::kDevice:
      case PeerKind::kPassedDevice: {
        char name[256];
        int slave = -1;
        if (openpty(&caller_, &slave, name, nullptr, nullptr) != 0) return false;
        if (kind == PeerKind::kDevice) {
          // Kept until the door has its own, so the pty stays set up.
          spare_ = slave;
          doorName_ = name;
        } else {
          doorEnd_ = slave;
        }
        return true;
      }
      case PeerKind::kListener: {
        int port = 0;
        listener_ = listenOnLoopback(&port);
        doorName_ = "tcp:127.0.0.1:" + std::to_string(port);
        return listener_ >= 0;
      }
    }
    return false;
  }
  // The door's end as a number (a socket or a passed device), and a name
  // the door opens (a device or a listener's address).
  int64_t doorHandle() const { return doorEnd_; }
  const std::string& doorName() const { return doorName_; }
  // A handle the door may be given that is no socket.
  int64_t notSocketHandle() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[1]);
    notSocket_ = ends[0];
    return notSocket_;
  }

  // Once the door has opened its line: the listener takes the door's
  // connection, a pty lets go of the slave it kept, so that the door's
  // hang-up reaches the caller.
  bool connect() {
    if (kind_ == PeerKind::kListener) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, kPeerWaitMs) != 1) return false;
      caller_ = accept(listener_, nullptr, nullptr);
      return caller_ >= 0;
    }
    if (spare_ >= 0) {
      close(spare_);
      spare_ = -1;
    }
    return true;
  }

  bool sends(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (!ready(POLLOUT)) return false;
      const ssize_t n = write(caller_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // What arrives, until `count` bytes, the end of the line or the wait runs out.
  std::string receives(size_t count) {
    std::string got;
    char buffer[65536];
    while (got.size() < count && ready(POLLIN)) {
      const ssize_t n = read(caller_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // The door's end has gone: what still arrives is read and dropped until
  // the end of the stream (on a pty, EIO).
  bool seesEnd() {
    char buffer[4096];
    while (ready(POLLIN)) {
      const ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
  }
  void hangsUp() {
    finishBackground();
    close(caller_);
    caller_ = -1;
  }
  // The caller stops sending but still reads (a socket's half close).
  bool stopsSending() {
    if (kind_ != PeerKind::kSocket && kind_ != PeerKind::kListener) return false;
    return shutdown(caller_, SHUT_WR) == 0;
  }
  // On a pty the kernel drops what the door has not read once the caller's
  // side closes; other lines keep it for the door.
  bool deliversBeforeHangUp() const {
    return kind_ == PeerKind::kSocket || kind_ == PeerKind::kListener;
  }
  // Whether the door's end, given by number, is still open.
  bool doorEndOpen() const { return doorEnd_ >= 0 && fcntl(doorEnd_, F_GETFD) != -1; }
  // The door has closed its end: it is not closed again here.
  void doorClosedItsEnd() { ownsDoorEnd_ = false; }

  // Sending or receiving on a thread of the caller's own, so that the door
  // can go on working its line meanwhile.
  void sendInBackground(std::string bytes) {
    background_ = std::thread([this, bytes = std::move(bytes)] { backgroundOk_ = sends(bytes); });
  }
  void receiveInBackground(size_t count) {
    background_ = std::thread([this, count] {
      backgroundReceived_ = receives(count);
      backgroundOk_ = backgroundReceived_.size() == count;
    });
  }
  // Waits for the thread (which is itself bounded); whether it did its job.
  bool finishBackground() {
    if (background_.joinable()) background_.join();
    return backgroundOk_;
  }
  bool backgroundDone() const { return backgroundOk_; }
  const std::string& backgroundReceived() const { return backgroundReceived_; }

 private:
  bool ready(short events) {
    pollfd p{caller_, events, 0};
    int n;
    do {
      n = poll(&p, 1, kPeerWaitMs);
    } while (n < 0 && errno == EINTR);
    return n == 1;
  }

  PeerKind kind_ = PeerKind::kSocket;
  int caller_ = -1;
  int doorEnd_ = -1;
  bool ownsDoorEnd_ = true;
  int spare_ = -1;
  int listener_ = -1;
  int notSocket_ = -1;
  std::string doorName_;
  std::thread background_;
  std::atomic<bool> backgroundOk_{false};
  std::string backgroundReceived_;
};
