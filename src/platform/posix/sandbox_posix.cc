// The sandbox on POSIX. On Linux: no_new_privs first (so nothing the gate
// could still run gains privileges, and both halves may be put in force
// without them), then Landlock for the files, then the seccomp filter for
// the calls. Where no_new_privs cannot be set both halves are still tried:
// the kernel takes them from a privileged gate all the same, and from any
// other refuses them, which is then said as it is. Whatever the C library
// would open on first use is settled before: the time zone here; the
// system log's socket where the run log is made ready. A system without
// either half gets what it has.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/sandbox.h"

namespace {

void addMissing(std::string* missing, const std::string& what) {
  if (what.empty()) return;
  if (!missing->empty()) *missing += "; ";
  *missing += what;
}

// The line's process makes no process and grows no file (unless its
// console is one, which a host may redirect to, or its sandbox names files
// it writes), and may open only the few
// descriptors its sandbox leaves it beyond those it holds: limits as sshd
// sets for its unprivileged child. A sanitizer's leak check opens files and
// starts a task of its own at exit, and keeps both limits.
void limitLineResources(const SandboxFiles& files) {
  int highest = 2;
  bool writesAFile = !files.readWrite.empty() || !files.append.empty();
  for (int fd : openDescriptors()) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) continue;
    if (fd > highest) highest = fd;
    struct stat st;
    if ((flags & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      writesAFile = true;
  }
  const rlimit none{0, 0};
  if (!kSanitizerBuild) setrlimit(RLIMIT_NPROC, &none);
  if (!writesAFile) setrlimit(RLIMIT_FSIZE, &none);
  // A screen, the line's device opened again, /dev/null and a new
  // hangup.now's directory: a few more than it holds.
  if (!kSanitizerBuild) {
    const rlim_t room = static_cast<rlim_t>(highest + 1 + 8);
    const rlimit descriptors{room, room};
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }
}

}  // namespace

SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing, SandboxRole role) {
  missing->clear();
  // The zone file is read now; the record's time stamp later reads none.
  tzset();
  bool privilegesHeld = true;
#ifdef __linux__
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    privilegesHeld = false;
    addMissing(missing, std::string("no_new_privs cannot be set (") + std::strerror(errno) +
                            "), so a program the gate could run might gain privileges");
  }
#endif
  if (role == SandboxRole::kLine) limitLineResources(files);
  std::string filesMissing;
  std::string callsMissing;
  const SandboxPart filesHeld = restrictFiles(files, role, &filesMissing);
  const SandboxPart callsHeld = denySystemCalls(role, &callsMissing);
  addMissing(missing, filesMissing);
  addMissing(missing, callsMissing);
  if (privilegesHeld && filesHeld == SandboxPart::kHeld && callsHeld == SandboxPart::kHeld)
    return SandboxLevel::kFull;
  if (filesHeld == SandboxPart::kNotHeld && callsHeld == SandboxPart::kNotHeld)
    return SandboxLevel::kNone;
  return SandboxLevel::kPartial;
}
