// The sandbox on POSIX. On Linux: no_new_privs first (so nothing the gate
// could still run gains privileges, and both halves may be put in force
// without them), then Landlock for the files, then the seccomp filter for
// the calls. Whatever the C library would open on first use is settled
// before: the time zone here; the system log's socket where the run log
// is made ready. A system without either half gets what it has.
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

SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing, SandboxRole role) {
  missing->clear();
  // The zone file is read now; the record's time stamp later reads none.
  tzset();
#ifdef __linux__
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *missing = std::string("no_new_privs cannot be set (") + std::strerror(errno) +
               "), so nothing is limited";
    return SandboxLevel::kNone;
  }
#endif
  std::string filesMissing;
  std::string callsMissing;
  const SandboxPart filesHeld = restrictFiles(files, role, &filesMissing);
  const SandboxPart callsHeld = denySystemCalls(role, &callsMissing);
  addMissing(missing, filesMissing);
  addMissing(missing, callsMissing);
  if (filesHeld == SandboxPart::kHeld && callsHeld == SandboxPart::kHeld)
    return SandboxLevel::kFull;
  if (filesHeld == SandboxPart::kNotHeld && callsHeld == SandboxPart::kNotHeld)
    return SandboxLevel::kNone;
  return SandboxLevel::kPartial;
}
