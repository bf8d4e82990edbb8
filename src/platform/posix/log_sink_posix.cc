// The run's record on POSIX. The file is opened for appending, so the one
// write(2) of the whole line lands at the end of the file as it is at that
// moment, whatever other nodes wrote since: O_APPEND makes the seek and the
// write one step. The run's own file is opened once, before the sandbox,
// and the line written through that descriptor: a log rotated while the
// gate waits (renamed, and made anew) gets the line in the file the run
// began with, which the sandbox could not have let it open again by name.
// Opening never waits (a FIFO with no reader is refused rather than held
// open), and the file is one of this user's in a directory no one else may
// plant a link or a file in (openOwnFile). The system log is connected once
// and stays connected.
#include <fcntl.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/shown_text.h"
#include "platform/log_sink.h"
#include "platform/posix/posix_platform.h"

WallTime wallClockNow() {
  WallTime wall;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const time_t seconds = now.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return wall;
  wall.year = local.tm_year + 1900;
  wall.month = local.tm_mon + 1;
  wall.day = local.tm_mday;
  wall.hour = local.tm_hour;
  wall.minute = local.tm_min;
  wall.second = local.tm_sec;
  wall.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return wall;
}

namespace {

int openLogFile(const std::string& path, std::string* why) {
  return openOwnFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, why);
}

// The system log's connection, made at the first record or before the
// sandbox, and kept to the end of the process: a sandboxed gate could not
// make it again.
void openSystemLog() { openlog("tolvane", LOG_PID | LOG_NDELAY, LOG_AUTHPRIV); }

// The file made ready for the run, kept open to the end of the process.
struct KeptLog {
  std::string path;
  int fd = -1;
} kept;

}  // namespace

void makeLogFile(const std::string& path) {
  if (kept.fd >= 0) close(kept.fd);
  std::string why;
  kept = KeptLog{path, openLogFile(path, &why)};
}

void connectSystemLog() { openSystemLog(); }

bool appendLogLine(const std::string& path, const std::string& line, std::string* reason) {
  std::string why;
  const bool keptOpen = kept.fd >= 0 && kept.path == path;
  const int fd = keptOpen ? kept.fd : openLogFile(path, &why);
  if (fd < 0) {
    *reason = shownPath(path) + ": " + why;
    return false;
  }
  const std::string record = line + "\n";
  ssize_t written;
  do {
    written = write(fd, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  const int error = errno;
  if (!keptOpen) close(fd);
  if (written == static_cast<ssize_t>(record.size())) return true;
  // A short write cannot be finished without splitting the line among
  // other nodes' lines: what was not taken is lost, and said so.
  *reason =
      shownPath(path) + ": " + (written < 0 ? std::strerror(error) : "the line was cut short");
  return false;
}

bool systemLogLine(const std::string& line, LogWeight weight, std::string*) {
  const int priority = weight == LogWeight::kError    ? LOG_ERR
                       : weight == LogWeight::kNotice ? LOG_NOTICE
                                                      : LOG_INFO;
  openSystemLog();
  syslog(priority, "%s", line.c_str());
  return true;
}
