// Files the door writes or makes, on POSIX. In a directory another local
// user may write, a neighbour can plant a link by a file's name (the log
// then appends to someone's shell start-up file), a file of their own (the
// lockout's state then is theirs to reset or hold), or swap the file between
// a look and an open; and what holds for the file's own directory must hold
// for every directory above it, or a neighbour renames a folder on the way
// and puts a link to another in its place. So the path is walked from the
// root one directory at a time, each opened without following a link and
// looked at by its descriptor; the file is opened beside the last without
// following a link, and looked at by its descriptor too: nothing can be
// swapped between the look and the use.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"

namespace {

#ifdef O_PATH
constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
// As the kernel counts links followed in one lookup.
constexpr int kMostLinks = 40;

int refuse(std::string* why, const std::string& what, int error) {
  *why = what;
  errno = error;
  return -1;
}

// The names of `path`, last first, so that the walk takes them from the
// back and a link's target can be put in front of the rest.
void pushComponents(const std::string& path, std::vector<std::string>* pending) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) pending->push_back(*name);
}

int openRoot() {
  int dir;
  do {
    dir = open("/", kDirectoryOnly);
  } while (dir < 0 && errno == EINTR);
  return dir;
}

// Whoever owns a directory may rename or remove what is in it, sticky bit
// or not; others who may write it may do so unless the sticky bit is set.
// "" when `place` is a directory no one but root and this user can change.
std::string untrusted(const struct stat& place) {
  if (place.st_uid != geteuid() && place.st_uid != 0) return "another user owns";
  if ((place.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (place.st_mode & S_ISVTX) == 0)
    return "other users may write";
  return "";
}

}  // namespace

int openTrustedDirectory(const std::string& directory, std::string* why) {
  std::string full = directory;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return refuse(why, std::strerror(errno), errno);
    full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> pending;
  pushComponents(full, &pending);
  int dir = openRoot();
  if (dir < 0) return refuse(why, std::strerror(errno), errno);
  std::string walked = "/";
  int links = 0;
  for (;;) {
    struct stat place {};
    if (fstat(dir, &place) != 0) {
      const int error = errno;
      close(dir);
      return refuse(why, std::strerror(error), error);
    }
    const std::string doubt = untrusted(place);
    if (!doubt.empty()) {
      close(dir);
      return refuse(why,
                    pending.empty() ? "lies in a directory " + doubt
                                    : "lies under " + walked + ", a directory " + doubt,
                    EPERM);
    }
    if (pending.empty()) return dir;
    const std::string name = pending.back();
    pending.pop_back();
    if (name == ".") continue;
    int next;
    do {
      next = openat(dir, name.c_str(), kDirectoryOnly);
    } while (next < 0 && errno == EINTR);
    const int error = errno;
    struct stat entry {};
    if (next < 0 && (error == ELOOP || error == ENOTDIR) &&
        fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
      // A link on the way is followed only when no one else could have put
      // it there or change it: it lies in a directory found sound, and it
      // is root's or this user's own.
      if (entry.st_uid != 0 && entry.st_uid != geteuid()) {
        close(dir);
        return refuse(why,
                      "lies under " + walked + (walked == "/" ? "" : "/") + name +
                          ", a link another user owns",
                      EPERM);
      }
      char target[PATH_MAX];
      const ssize_t length = readlinkat(dir, name.c_str(), target, sizeof target - 1);
      if (length <= 0 || ++links > kMostLinks) {
        close(dir);
        return refuse(why, std::strerror(ELOOP), ELOOP);
      }
      const std::string to(target, static_cast<size_t>(length));
      pushComponents(to, &pending);
      if (to[0] == '/') {
        close(dir);
        dir = openRoot();
        if (dir < 0) return refuse(why, std::strerror(errno), errno);
        walked = "/";
      }
      continue;
    }
    close(dir);
    if (next < 0) return refuse(why, std::strerror(error), error);
    dir = next;
    walked += (walked == "/" ? "" : "/") + name;
  }
}

namespace {

// The directory of `path`, walked and looked at: its descriptor, with the
// file's own name in `name`, or -1 with errno and `why`.
int openOwnDirectory(const std::string& path, std::string* name, std::string* why) {
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name->empty()) return refuse(why, "names a directory", EISDIR);
  return openTrustedDirectory(directory, why);
}

// A terminal of the machine's own may be root's; every other file must be
// this user's, and a file of data have this one name alone: a second name
// (a hard link) may be anyone's file, the gate user's shell start-up file
// among them, that the kernel let a neighbour link to.
std::string foreign(const struct stat& file) {
  const bool rootsTerminal = S_ISCHR(file.st_mode) && file.st_uid == 0;
  if (file.st_uid != geteuid() && !rootsTerminal) return "is another user's file";
  if (S_ISREG(file.st_mode) && file.st_nlink != 1) return "has another name (a hard link)";
  return "";
}

}  // namespace

int openOwnFile(const std::string& path, int flags, std::string* why) {
  std::string name;
  const int dir = openOwnDirectory(path, &name, why);
  if (dir < 0) return -1;
  int fd;
  do {
    fd = openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  const int error = errno;
  close(dir);
  if (fd < 0) {
    return refuse(why, error == ELOOP ? "is a symbolic link" : std::strerror(error), error);
  }
  struct stat file {};
  if (fstat(fd, &file) != 0) {
    const int statError = errno;
    close(fd);
    return refuse(why, std::strerror(statError), statError);
  }
  const std::string doubt = foreign(file);
  if (!doubt.empty()) {
    close(fd);
    return refuse(why, doubt, EPERM);
  }
  return fd;
}

int makeOwnFile(const std::string& path, std::string* why) {
  std::string name;
  const int dir = openOwnDirectory(path, &name, why);
  if (dir < 0) return -1;
  int made;
  do {
    made = mknodat(dir, name.c_str(), S_IFREG | 0600, 0);
  } while (made != 0 && errno == EINTR);
  int error = made == 0 ? 0 : errno;
  struct stat file {};
  if (error == EEXIST && fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0)
    error = 0;
  else if (error == EEXIST)
    error = errno;
  close(dir);
  if (error != 0) return refuse(why, std::strerror(error), error);
  if (made == 0) return 0;
  // It was there already: as it is, if it is this user's own.
  if (S_ISLNK(file.st_mode)) return refuse(why, "is a symbolic link", ELOOP);
  const std::string doubt = foreign(file);
  if (!doubt.empty()) return refuse(why, doubt, EPERM);
  return 0;
}
