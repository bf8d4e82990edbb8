// The state file on POSIX: an fcntl lock over the whole file, which every
// process on the machine (and on NFS, through its lock manager) honours.
// Taking it is tried again after a pause rather than waited for in the
// kernel, so that a holder that hangs costs at most the bound. A holder
// keeps it for a tenth of a millisecond, so the first pauses are that
// short, each twice the last up to 5 ms: hundreds of nodes reaching their
// prompts in the same second queue behind each other without each losing
// whole milliseconds at every turn. The file
// is opened as every file the door writes is (openOwnFile): never through a
// link, never another user's, never in a directory others may write.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/state_file.h"

namespace {

constexpr int64_t kLockBoundNs = 500 * 1000 * 1000;  // half a second
constexpr long kFirstPauseNs = 50 * 1000;
constexpr long kLongestPauseNs = 5 * 1000 * 1000;
// A file set aside while its lock was waited for is let go and the new one
// opened; a file that keeps being replaced is given up on.
constexpr int kOpenTries = 4;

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

// "" once the lock is held, or why not.
int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string takeLock(int fd) {
  const int64_t giveUpAt = nowNs() + kLockBoundNs;
  long pauseNs = kFirstPauseNs;
  for (;;) {
    if (setLock(fd, F_WRLCK)) return "";
    if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || nowNs() >= giveUpAt) {
      return errno == EACCES || errno == EAGAIN ? std::string("is held locked by another program")
                                                : reason("cannot be locked");
    }
    const timespec pause{0, pauseNs};
    nanosleep(&pause, nullptr);
    pauseNs = pauseNs * 2 > kLongestPauseNs ? kLongestPauseNs : pauseNs * 2;
  }
}

// Opens the file at `path` (`flags` added to reading and writing) as a
// state file: a plain file of this user's, that no one else may read, lock
// or write. -1 with `why` when it cannot be.
int openStateFile(const std::string& path, int flags, std::string* why) {
  std::string refused;
  const int fd = openOwnFile(path, O_RDWR | O_NONBLOCK | flags, &refused);
  if (fd < 0) {
    *why = "cannot be opened: " + refused;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "is not a file";
    return -1;
  }
  fcntl(fd, F_SETFL, 0);
  // An older gate made the file for its group too: whoever could read it
  // could hold a lock on it.
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
  return fd;
}

// True when `fd` is still the file at `path`: a gate that found it corrupt
// may have set it aside while this one waited for its lock.
bool stillThere(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::string stateFileOpenLocked(const std::string& path, StateFileHandle* handle) {
  for (int attempt = 0;; ++attempt) {
    std::string why;
    const int fd = openStateFile(path, O_CREAT, &why);
    if (fd < 0) return why;
    why = takeLock(fd);
    if (why.empty() && stillThere(fd, path)) {
      *handle = fd;
      return "";
    }
    close(fd);
    if (!why.empty()) return why;
    if (attempt + 1 >= kOpenTries) return "is replaced again and again by another program";
  }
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

// The old file keeps its lock until the new one holds its own, so a gate
// waiting for the old one finds, once it has it, that it was set aside.
std::string stateFileSetAside(StateFileHandle* handle, const std::string& path,
                              const std::string& asidePath) {
  if (rename(path.c_str(), asidePath.c_str()) != 0) return reason("cannot be set aside");
  std::string why;
  const int fd = openStateFile(path, O_CREAT | O_EXCL, &why);
  if (fd < 0) return why;
  why = takeLock(fd);
  if (!why.empty()) {
    close(fd);
    return why;
  }
  stateFileClose(*handle);
  *handle = fd;
  return "";
}

void stateFileClose(StateFileHandle handle) {
  const int fd = static_cast<int>(handle);
  setLock(fd, F_UNLCK);
  close(fd);
}

std::string stateDirectoryProblem(const std::string& directory) {
  std::string why;
  const int dir = openTrustedDirectory(directory, &why);
  if (dir < 0) return why;
  close(dir);
  return "";
}
