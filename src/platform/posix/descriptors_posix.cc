// The inherited descriptors on POSIX, as /proc/self/fd lists them at
// start; where it cannot be listed, every number up to the process's limit
// is asked about (a /dev/fd without fdescfs lists 0 to 2 alone).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/descriptors.h"

namespace {

std::vector<int> inherited;

// The listing's own descriptor is left out of what it lists.
bool listFrom(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return false;
  const int own = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
    inherited.push_back(static_cast<int>(fd));
  }
  closedir(listing);
  return true;
}

// Without a listing: every number below the limit, which a host could have
// raised far; past a million the numbers are not looked at one by one.
void askEveryNumber() {
  rlimit limit{};
  rlim_t top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    top = limit.rlim_cur;
  if (top > 1048576) top = 1048576;
  for (rlim_t fd = 3; fd < top; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) inherited.push_back(static_cast<int>(fd));
  }
}

}  // namespace

void noteInheritedDescriptors() {
  inherited.clear();
  if (!listFrom("/proc/self/fd")) askEveryNumber();
}

void closeInheritedDescriptors(int keep) {
  for (int fd : inherited) {
    if (fd != keep) close(fd);
  }
  inherited.clear();
}
