// The file system on POSIX, made to answer the way the door's own platform
// does. Names written for DOS meet a case-sensitive file system here:
//  - A leading drive letter "X:" is dropped, since there are no drives:
//    "C:\SF\SFDOORS.DAT" means /SF/SFDOORS.DAT, and "C:GATE.CFG" means
//    GATE.CFG in the current directory.
//  - A backslash separates directories just as a slash does.
//  - Each component is looked up without regard to ASCII case. A name that
//    exists exactly as written wins, so files in mixed case still open;
//    when only case-blind matches exist, the first in byte order is taken,
//    so the same tree always gives the same file.
// Opening never blocks. What cannot be read as data (a directory, FIFO,
// socket or device) still opens, and fails 75 at its first read.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filesys.h"
#include "platform/posix/posix_platform.h"

namespace {

// Handles that opened but are not files of data.
std::vector<int> notDataHandles;

bool isNotData(int handle) {
  return std::find(notDataHandles.begin(), notDataHandles.end(), handle) != notDataHandles.end();
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const char* name, const std::string& wanted) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= wanted.size() || lowerAscii(name[i]) != lowerAscii(wanted[i])) return false;
  }
  return i == wanted.size();
}

std::string hostPath(const std::string& path) {
  const size_t start = path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':' ? 2 : 0;
  std::string host = path.substr(start);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

std::vector<std::string> components(const std::string& host) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= host.size()) {
    size_t slash = host.find('/', at);
    if (slash == std::string::npos) slash = host.size();
    if (slash > at) parts.push_back(host.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// The first name in `directory` equal to `wanted` but for case, in byte
// order; empty when there is none or the directory cannot be listed.
std::string caseBlindMatch(const std::string& directory, const std::string& wanted) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::string();
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    if (!sameIgnoringCase(entry->d_name, wanted)) continue;
    if (best.empty() || std::string(entry->d_name) < best) best = entry->d_name;
  }
  closedir(dir);
  return best;
}

// Finds the host's name for each component. Answers 0 with `resolved`, 53
// when the last component is missing or 76 when a directory on the way is.
// A component that cannot even be looked at (no search permission, or a
// file standing where a directory should) is kept as written: the open
// then gives the precise refusal.
int resolve(const std::string& host, std::string* resolved) {
  const std::vector<std::string> parts = components(host);
  std::string out = !host.empty() && host[0] == '/' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string candidate = out + parts[i];
    struct stat st;
    if (lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) {
      const std::string match = caseBlindMatch(out.empty() ? "." : out, parts[i]);
      if (match.empty()) return last ? kFileNotFound : kPathNotFound;
      candidate = out + match;
    }
    out = candidate;
    if (!last) out += '/';
  }
  if (parts.empty()) out = out.empty() ? "." : out;
  // "NAME\" asks for a directory; the open must still see that.
  if (!parts.empty() && host.back() == '/') out += '/';
  *resolved = out;
  return 0;
}

// The names lately matched without regard to case and what each found. A
// run opens its configuration twice and asks for its full path once more,
// and every match lists each directory on the way (all of them, for a path
// given in lower case on the command line, which the door sees upper-cased):
// what was found is tried first, and only when it no longer opens is the
// match made again.
struct Remembered {
  std::string host;
  std::string resolved;
};
std::vector<Remembered> remembered;
constexpr size_t kRememberedNames = 4;

const std::string* rememberedFor(const std::string& host) {
  for (const Remembered& r : remembered)
    if (r.host == host) return &r.resolved;
  return nullptr;
}

// resolve(), remembering a match that was found for a full path (a
// relative one would depend on the directory it was made in).
int resolveAndRemember(const std::string& host, std::string* resolved) {
  const int answer = resolve(host, resolved);
  if (answer != 0 || host.empty() || host[0] != '/') return answer;
  std::erase_if(remembered, [&](const Remembered& r) { return r.host == host; });
  if (remembered.size() >= kRememberedNames) remembered.erase(remembered.begin());
  remembered.push_back({host, *resolved});
  return 0;
}

int openFailure(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
      return kPathFileAccessError;
    case EAGAIN:  // a lease held by another program
      return kPermissionDenied;
    default:
      return kFileNotFound;
  }
}

// Another program's exclusive hold on the file, by either locking scheme;
// locks of this process never count (F_GETLK reports only others').
bool lockedByOther(int fd) {
  struct flock region;
  std::memset(&region, 0, sizeof region);
  region.l_type = F_RDLCK;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;
  if (fcntl(fd, F_GETLK, &region) == 0 && region.l_type != F_UNLCK) return true;
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  flock(fd, LOCK_UN);
  return false;
}

}  // namespace

bool fsPathTooLong(const std::string& path) {
  const std::string host = hostPath(path);
  size_t length = host.size();
  if (host.empty() || host[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      length += std::strlen(cwd) + 1;
    } else if (errno == ERANGE) {
      return true;
    }
  }
  if (length >= PATH_MAX) return true;
  for (const std::string& part : components(host)) {
    if (part.size() > NAME_MAX) return true;
  }
  return false;
}

int fsOpenForReading(const std::string& path, int* handle) {
  // Non-blocking, so that a FIFO without a writer or a modem device does not
  // hold the door up; no controlling terminal is ever picked up this way.
  auto openAs = [](const std::string& name) {
    int opened;
    do {
      opened = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    return opened;
  };
  // A name that opens as written is what the component-by-component match
  // would find too (an exact match wins), so the match is made only when it
  // does not.
  const std::string host = hostPath(path);
  std::string resolved = host;
  int fd = openAs(resolved);
  if (fd < 0) {
    if (const std::string* found = rememberedFor(host)) {
      resolved = *found;
      fd = openAs(resolved);
    }
  }
  if (fd < 0) {
    const int answer = resolveAndRemember(host, &resolved);
    if (answer != 0) return answer;
    fd = openAs(resolved);
  }
#ifdef O_PATH
  // A socket, or a device with nothing behind it, cannot be opened to read;
  // it is still there, so it opens as a handle that fails at the first read.
  if (fd < 0 && errno == ENXIO) fd = open(resolved.c_str(), O_PATH | O_CLOEXEC);
#endif
  if (fd < 0) return openFailure(errno);

  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return kPathFileAccessError;
  }
  if (S_ISREG(st.st_mode)) {
    // O_NONBLOCK is the one status flag the open set.
    fcntl(fd, F_SETFL, 0);
    if (lockedByOther(fd)) {
      close(fd);
      return kPermissionDenied;
    }
  } else {
    notDataHandles.push_back(fd);
  }
  noteFileOpened();
  *handle = fd;
  return 0;
}

int fsOpenGuarded(const std::string& path, int* handle, std::string* why) {
  why->clear();
  const std::string host = hostPath(path);
  std::string resolved = host;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) {
    const int answer = resolveAndRemember(host, &resolved);
    if (answer != 0) return answer;
  }
  // A link by the file's name is followed as a link on the way is: only
  // when root or this user owns it, in a directory found sound.
  int fd = -1;
  for (int links = 0;; ++links) {
    const size_t slash = resolved.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : resolved.substr(0, slash);
    const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    std::string refused;
    const int dir = openTrustedDirectory(directory, &refused);
    if (dir < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return kPathNotFound;
      *why = refused;
      return kPathFileAccessError;
    }
    do {
      fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const int error = errno;
    char target[PATH_MAX];
    ssize_t length = -1;
    const bool link = fd < 0 && error == ELOOP &&
                      fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(st.st_mode);
    if (link && (st.st_uid == geteuid() || st.st_uid == 0) && links < 40)
      length = readlinkat(dir, name.c_str(), target, sizeof target - 1);
    close(dir);
    if (fd >= 0) break;
    if (length > 0) {
      const std::string to(target, static_cast<size_t>(length));
      resolved = to[0] == '/' ? to : directory + "/" + to;
      continue;
    }
    if (link) {
      *why = "is a symbolic link another user owns";
      return kPathFileAccessError;
    }
    return openFailure(error);
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kPathFileAccessError;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    close(fd);
    *why = "is another user's file";
    return kPathFileAccessError;
  }
  fcntl(fd, F_SETFL, 0);
  if (lockedByOther(fd)) {
    close(fd);
    return kPermissionDenied;
  }
  noteFileOpened();
  *handle = fd;
  return 0;
}

int fsRead(int handle, unsigned char* buffer, int capacity, int* count) {
  if (isNotData(handle)) return kPathFileAccessError;
  ssize_t got;
  do {
    got = read(handle, buffer, static_cast<size_t>(capacity));
  } while (got < 0 && errno == EINTR);
  // EAGAIN here is a mandatory region lock of another program.
  if (got < 0) return errno == EAGAIN ? kPermissionDenied : kPathFileAccessError;
  *count = static_cast<int>(got);
  return 0;
}

std::string fsFullPath(const std::string& path) {
  const std::string host = hostPath(path);
  std::string resolved = host;
  if (access(resolved.c_str(), F_OK) != 0) {
    const std::string* found = rememberedFor(host);
    if (found != nullptr && access(found->c_str(), F_OK) == 0) {
      resolved = *found;
    } else if (resolveAndRemember(host, &resolved) != 0) {
      return path;
    }
  }
  char* full = realpath(resolved.c_str(), nullptr);
  if (full == nullptr) return path;
  std::string answer = full;
  std::free(full);
  return answer;
}

int fsCreateEmpty(const std::string& path, std::string* why) {
  // Made without being opened: nothing of that name is truncated, waited on
  // (a FIFO) or taken for the door's terminal; never through a link or into
  // a directory a neighbour may plant one in.
  std::string refused;
  if (makeOwnFile(path, &refused) == 0) return 0;
  if (errno == ENOENT || errno == ENOTDIR) return kPathNotFound;
  if (why != nullptr) *why = refused;
  return kPathFileAccessError;
}

int fsPermissionBits(int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0) return 0777;
  return static_cast<int>(st.st_mode & 0777);
}

int fsClose(int handle) {
  notDataHandles.erase(std::remove(notDataHandles.begin(), notDataHandles.end(), handle),
                       notDataHandles.end());
  noteFileClosed();
  // After EINTR the handle is gone all the same.
  if (close(handle) != 0 && errno != EINTR) return kPathFileAccessError;
  return 0;
}
