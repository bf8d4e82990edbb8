// Opening the caller's line on POSIX: its descriptors as its name gives
// them, its kind from what they are, telnet's mode from how it was named,
// and a terminal's modes (line_tty_posix.cc).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "line/line_name.h"
#include "line/line_protocol.h"
#include "line/posix/line_posix.h"
#include "line/serial_device.h"
#include "platform/posix/posix_platform.h"

Line line;

namespace {

bool fail(std::string* reason, const std::string& what, const std::string& why) {
  *reason = what + ": " + why;
  return false;
}

bool isReadable(int flags) {
  return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR;
}
bool isWritable(int flags) {
  return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

// The line's descriptors as `name` gives them.
bool takeDescriptors(const LineName& name, const std::string& what, std::string* reason) {
  switch (name.mapping) {
    case LineMapping::kPath: {
      const int fd = open(name.text.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return fail(reason, what, std::strerror(errno));
      line.in = line.out = fd;
      line.tty.path = name.text;
      line.own = true;
      return true;
    }
    case LineMapping::kStdio:
      line.in = 0;
      line.out = 1;
      line.stdio = true;
      return true;
    case LineMapping::kNumbered:
    case LineMapping::kNumberedSocket:
    case LineMapping::kTelnet:
      line.in = line.out = static_cast<int>(name.number);
      return true;
    case LineMapping::kTcp: {
      // The host listens and the door connects: the connection is the
      // door's own, plain bytes both ways, and shutting it down hangs up.
      std::string why;
      const int fd = connectTcp(name.host, name.number, &why);
      if (fd < 0) return fail(reason, what, why);
      line.in = line.out = fd;
      line.own = true;
      return true;
    }
  }
  return false;
}

}  // namespace

bool deviceOpen(int port, std::string* reason) {
  if (line.open) deviceClose();
  line = Line{};
  LineName name;
  if (!nameLine(port, &name, reason)) return false;
  const std::string what = describeLine(port, name);
  if (!takeDescriptors(name, what, reason)) return false;

  line.inFlags = fcntl(line.in, F_GETFL);
  if (line.inFlags < 0) return fail(reason, what, std::strerror(errno));
  line.outFlags = line.out == line.in ? line.inFlags : fcntl(line.out, F_GETFL);
  if (line.outFlags < 0) return fail(reason, what, std::strerror(errno));
  struct stat info {};
  const bool socket = fstat(line.in, &info) == 0 && S_ISSOCK(info.st_mode) && line.in == line.out;
  line.kind = socket ? LineKind::kSocket : line.own ? LineKind::kDevice : LineKind::kHandles;
  // A host that names a socket in its door information file and hands over
  // something else has lost its caller's connection: nothing to talk to.
  if (name.mapping == LineMapping::kNumberedSocket && !socket)
    return fail(reason, what, "not a socket");
  if (!isReadable(line.inFlags)) return fail(reason, what, "not open for reading");
  if (!isWritable(line.outFlags)) return fail(reason, what, "not open for writing");
  line.protocol.telnet = name.mapping == LineMapping::kTelnet;
  // A socket handed over as plain bytes comes from a host that speaks
  // telnet with the caller itself: what the door sends goes unchanged, and
  // a command that still arrives is dropped rather than taken for keys.
  if (socket &&
      (name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kNumberedSocket ||
       name.mapping == LineMapping::kTcp)) {
    line.protocol.telnet = true;
    line.protocol.mode = TelnetMode::kPlain;
  }
  // Writes to a pipe whose reader went away must fail with EPIPE, not kill
  // the door before it can put the terminals back.
  if (!socket) {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  }
  if (isatty(line.in) && !takeTty(what, reason)) {
    if (line.own) close(line.in);
    line = Line{};
    return false;
  }

  line.open = true;
  if (!startLineProtocol(line.protocol, sendNow)) line.dead = true;
  return true;
}
