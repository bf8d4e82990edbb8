// The sandbox's files on Linux: Landlock, through its three system calls.
// Every right the kernel knows is handled, so whatever no rule allows is
// refused: reading, writing, listing, making, removing, renaming, running
// and truncating files anywhere. The rules then allow each file the run
// still opens just what it is opened for; a directory gets only the right
// to make a file in it, never a right over the files beneath it. A kernel
// with an older Landlock gets the rights it knows; one before the third
// version cannot refuse truncating, which is said.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/sandbox.h"

#ifdef __linux__
#include <linux/landlock.h>
#include <sys/syscall.h>
#endif

#if defined(__linux__) && defined(SYS_landlock_create_ruleset)

namespace {

// The rights by the version that brought them (a system's headers may be
// older than its kernel).
constexpr uint64_t kExecute = 1ull << 0;
constexpr uint64_t kWriteFile = 1ull << 1;
constexpr uint64_t kReadFile = 1ull << 2;
constexpr uint64_t kReadDir = 1ull << 3;
constexpr uint64_t kMakeRegular = 1ull << 8;
constexpr uint64_t kFirstVersion = (1ull << 13) - 1;  // execute to making a symbolic link
constexpr uint64_t kRefer = 1ull << 13;               // 2: linking and renaming across
constexpr uint64_t kTruncate = 1ull << 14;            // 3
constexpr uint64_t kIoctlDevice = 1ull << 15;         // 5
constexpr uint64_t kBindTcp = 1ull << 0;              // 4, network
constexpr uint64_t kConnectTcp = 1ull << 1;
constexpr uint64_t kScopeAbstractUnix = 1ull << 0;  // 6, scopes
constexpr uint64_t kScopeSignal = 1ull << 1;
// What a rule on a file (not a directory) may carry.
constexpr uint64_t kFileRights = kExecute | kWriteFile | kReadFile | kTruncate | kIoctlDevice;

// The ruleset's attributes as the newest kernels read them; an older
// kernel is given the part it knows.
struct RulesetAttributes {
  uint64_t handledFs = 0;
  uint64_t handledNet = 0;
  uint64_t scoped = 0;
};

struct Ruleset {
  int fd = -1;
  uint64_t handled = 0;
};

// Allows `rights` on what `path` names now. A path that cannot be found
// is left out: nothing could open it later either. `directory` says which
// kind the rule is for, so that a file's rights never land on a tree.
void allow(const Ruleset& set, const std::string& path, uint64_t rights, bool directory) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) == directory) {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights & set.handled & (directory ? ~0ull : kFileRights);
    rule.parent_fd = fd;
    if (rule.allowed_access != 0)
      syscall(SYS_landlock_add_rule, set.fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  }
  close(fd);
}

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

SandboxPart restrictFiles(const SandboxFiles& files, std::string* missing) {
  const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                               static_cast<unsigned>(LANDLOCK_CREATE_RULESET_VERSION));
  if (version <= 0) {
    *missing = errno == ENOSYS       ? "this kernel has no Landlock, so files are not limited"
               : errno == EOPNOTSUPP ? "Landlock is off in this kernel, so files are not limited"
                                     : reason("Landlock") + ", so files are not limited";
    return SandboxPart::kNotHeld;
  }
  RulesetAttributes attributes;
  attributes.handledFs = kFirstVersion;
  size_t size = sizeof attributes.handledFs;
  if (version >= 2) attributes.handledFs |= kRefer;
  if (version >= 3) attributes.handledFs |= kTruncate;
  if (version >= 4) {
    attributes.handledNet = kBindTcp | kConnectTcp;
    size = offsetof(RulesetAttributes, scoped);
  }
  if (version >= 5) attributes.handledFs |= kIoctlDevice;
  if (version >= 6) {
    attributes.scoped = kScopeAbstractUnix | kScopeSignal;
    size = sizeof attributes;
  }
  Ruleset set;
  set.handled = attributes.handledFs;
  set.fd = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (set.fd < 0) {
    *missing = reason("Landlock") + ", so files are not limited";
    return SandboxPart::kNotHeld;
  }
  for (const std::string& path : files.read) allow(set, path, kReadFile, false);
  for (const std::string& path : files.readWrite)
    allow(set, path, kReadFile | kWriteFile | kTruncate, false);
  for (const std::string& path : files.append) allow(set, path, kWriteFile, false);
  for (const std::string& path : files.createIn) allow(set, path, kMakeRegular, true);
  // The line's own: a modem line that the kernel has hung up is opened
  // again by its device to put its modes back, and a line dropped for good
  // leaves /dev/null in its place.
  allow(set, files.lineDevice, kReadFile | kWriteFile | kIoctlDevice, false);
  allow(set, "/dev/null", kReadFile | kWriteFile, false);
  if (kSanitizerBuild) allow(set, "/proc/self", kReadFile | kReadDir, true);

  const long restricted = syscall(SYS_landlock_restrict_self, set.fd, 0);
  const int error = errno;
  close(set.fd);
  if (restricted != 0) {
    errno = error;
    *missing = reason("Landlock") + ", so files are not limited";
    return SandboxPart::kNotHeld;
  }
  if (version < 3) {
    *missing = "this kernel's Landlock (version " + std::to_string(version) +
               ") cannot refuse truncating a file";
    return SandboxPart::kHeldInPart;
  }
  return SandboxPart::kHeld;
}

#else

SandboxPart restrictFiles(const SandboxFiles&, std::string* missing) {
  *missing = "this system has no Landlock, so files are not limited";
  return SandboxPart::kNotHeld;
}

#endif
