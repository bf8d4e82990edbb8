// Files the door writes or makes, on POSIX. In a directory another local
// user may write, a neighbour can plant a link by a file's name (the log
// then appends to someone's shell start-up file), a file of their own (the
// lockout's state then is theirs to reset or hold), or swap the file between
// a look and an open. So the directory is opened first and looked at by its
// descriptor, the file is opened beside it without following a last link,
// and the file opened is looked at by its descriptor too: nothing can be
// swapped between the look and the use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"

namespace {

#ifdef O_PATH
constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int refuse(std::string* why, const char* what, int error) {
  *why = what;
  errno = error;
  return -1;
}

}  // namespace

namespace {

// The directory of `path`, opened and looked at: its descriptor, with the
// file's own name in `name`, or -1 with errno and `why`.
int openOwnDirectory(const std::string& path, std::string* name, std::string* why) {
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name->empty()) return refuse(why, "names a directory", EISDIR);
  int dir;
  do {
    dir = open(directory.c_str(), kDirectoryOnly);
  } while (dir < 0 && errno == EINTR);
  if (dir < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat place {};
  if (fstat(dir, &place) != 0) {
    const int error = errno;
    close(dir);
    return refuse(why, std::strerror(error), error);
  }
  const uid_t self = geteuid();
  // Whoever owns a directory may rename or remove what is in it, sticky bit
  // or not; others who may write it may do so unless the sticky bit is set.
  if (place.st_uid != self && place.st_uid != 0) {
    close(dir);
    return refuse(why, "lies in a directory another user owns", EPERM);
  }
  if ((place.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (place.st_mode & S_ISVTX) == 0) {
    close(dir);
    return refuse(why, "lies in a directory other users may write", EPERM);
  }
  return dir;
}

// A terminal of the machine's own may be root's; every other file must be
// this user's.
bool ownedHere(const struct stat& file) {
  const bool rootsTerminal = S_ISCHR(file.st_mode) && file.st_uid == 0;
  return file.st_uid == geteuid() || rootsTerminal;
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
  if (!ownedHere(file)) {
    close(fd);
    return refuse(why, "is another user's file", EPERM);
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
  if (!ownedHere(file)) return refuse(why, "is another user's file", EPERM);
  return 0;
}
