// The state file on POSIX: an fcntl lock over the whole file, which every
// process on the machine (and on NFS, through its lock manager) honours.
// Taking it is tried again after a pause rather than waited for in the
// kernel, so that a holder that hangs costs at most the bound. A holder
// keeps it for a tenth of a millisecond, so the first pauses are that
// short, each twice the last up to 5 ms: hundreds of nodes reaching their
// prompts in the same second queue behind each other without each losing
// whole milliseconds at every turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/state_file.h"

namespace {

constexpr int64_t kLockBoundNs = 500 * 1000 * 1000;  // half a second
constexpr long kFirstPauseNs = 50 * 1000;
constexpr long kLongestPauseNs = 5 * 1000 * 1000;

int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool setLock(int fd, short type) {
  struct flock region;
  std::memset(&region, 0, sizeof region);
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;
  return fcntl(fd, F_SETLK, &region) == 0;
}

}  // namespace

std::string stateFileOpenLocked(const std::string& path, StateFileHandle* handle) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0660);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return reason("cannot be opened");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return "is not a file";
  }
  fcntl(fd, F_SETFL, 0);
  const int64_t giveUpAt = nowNs() + kLockBoundNs;
  long pauseNs = kFirstPauseNs;
  for (;;) {
    if (setLock(fd, F_WRLCK)) break;
    if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || nowNs() >= giveUpAt) {
      const std::string why = errno == EACCES || errno == EAGAIN
                                  ? std::string("is held locked by another program")
                                  : reason("cannot be locked");
      close(fd);
      return why;
    }
    const timespec pause{0, pauseNs};
    nanosleep(&pause, nullptr);
    pauseNs = pauseNs * 2 > kLongestPauseNs ? kLongestPauseNs : pauseNs * 2;
  }
  *handle = fd;
  return "";
}

std::string stateFileRead(StateFileHandle handle, size_t limit, std::string* text) {
  const int fd = static_cast<int>(handle);
  std::string read;
  char buffer[65536];
  off_t at = 0;
  while (read.size() <= limit) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return reason("cannot be read");
    if (got == 0) break;
    read.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  if (read.size() > limit + 1) read.resize(limit + 1);
  *text = read;
  return "";
}

std::string stateFileReplace(StateFileHandle handle, const std::string& text) {
  const int fd = static_cast<int>(handle);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put =
        pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return reason("cannot be written");
    done += static_cast<size_t>(put);
  }
  if (ftruncate(fd, static_cast<off_t>(text.size())) != 0) return reason("cannot be written");
  return "";
}

void stateFileClose(StateFileHandle handle) {
  const int fd = static_cast<int>(handle);
  setLock(fd, F_UNLCK);
  close(fd);
}
