// A line the door connects to itself (TOLVANE_COMn=tcp:HOST:PORT), for a
// host that listens on a local port and passes its number to the door. The
// connection is made without blocking and waited for a bounded time, so a
// host that never answers costs the caller seconds, not the run.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"

namespace {

constexpr int64_t kConnectNs = 10 * 1000000000LL;

int tryAddress(const addrinfo* address, std::string* why) {
  const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        address->ai_protocol);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  const int64_t deadline = monotonicNanoseconds() + kConnectNs;
  for (;;) {
    pollfd watch{fd, POLLOUT, 0};
    const int64_t left = deadline - monotonicNanoseconds();
    const int ready = left > 0 ? pollUnlessSignalled(&watch, 1, left, false) : 0;
    if (ready < 0 && errno == EINTR) {
      actOnTerminatingSignal();
      continue;
    }
    if (ready <= 0) {
      *why = ready == 0 ? "no answer" : std::strerror(errno);
      close(fd);
      return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == 0) return fd;
    *why = std::strerror(error);
    close(fd);
    return -1;
  }
}

}  // namespace

int connectTcp(const std::string& host, uint64_t port, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int answer = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (answer != 0) {
    *why = gai_strerror(answer);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next)
    fd = tryAddress(address, why);
  freeaddrinfo(found);
  return fd;
}
