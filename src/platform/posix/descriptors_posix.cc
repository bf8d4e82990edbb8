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
#include "platform/posix/posix_platform.h"

namespace {

std::vector<int> inherited;

// The listing's own descriptor is left out of what it lists.
bool listFrom(const char* folder, std::vector<int>* open) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return false;
  const int own = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 0 || fd == own) continue;
    open->push_back(static_cast<int>(fd));
  }
  closedir(listing);
  return true;
}

// Without a listing: every number below the limit, which a host could have
// raised far; past a million the numbers are not looked at one by one.
void askEveryNumber(std::vector<int>* open) {
  rlimit limit{};
  rlim_t top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    top = limit.rlim_cur;
  if (top > 1048576) top = 1048576;
  for (rlim_t fd = 0; fd < top; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) open->push_back(static_cast<int>(fd));
  }
}

}  // namespace

std::vector<int> openDescriptors() {
  std::vector<int> open;
  if (!listFrom("/proc/self/fd", &open)) askEveryNumber(&open);
  return open;
}

void noteInheritedDescriptors() {
  inherited.clear();
  for (int fd : openDescriptors())
    if (fd > 2) inherited.push_back(fd);
}

void closeInheritedDescriptors(int keep) {
  for (int fd : inherited) {
    if (fd != keep) close(fd);
  }
  inherited.clear();
}
