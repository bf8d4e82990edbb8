// The sandbox on POSIX. On Linux: no_new_privs first (so nothing the gate
// could still run gains privileges, and both halves may be put in force
// without them), then Landlock for the files, then the seccomp filter for
// the calls. Where no_new_privs cannot be set both halves are still tried:
// the kernel takes them from a privileged gate all the same, and from any
// other refuses them, which is then said as it is. Whatever the C library would open on first use
// is settled before: the time zone here; the system log's socket where the run log is made ready. A
// system without either half gets what it has.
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

}  // namespace

SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing) {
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
  std::string filesMissing;
  std::string callsMissing;
  const SandboxPart filesHeld = restrictFiles(files, &filesMissing);
  const SandboxPart callsHeld = denySystemCalls(&callsMissing);
  addMissing(missing, filesMissing);
  addMissing(missing, callsMissing);
  if (privilegesHeld && filesHeld == SandboxPart::kHeld && callsHeld == SandboxPart::kHeld)
    return SandboxLevel::kFull;
  if (filesHeld == SandboxPart::kNotHeld && callsHeld == SandboxPart::kNotHeld)
    return SandboxLevel::kNone;
  return SandboxLevel::kPartial;
}
