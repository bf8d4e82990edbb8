// The sandbox's system calls on Linux: a seccomp filter that refuses what a
// gate never needs once its caller's line is open. Everything else is
// allowed, so nothing the gate still does (reading, writing, waiting, the
// line's modes, its own signals) can be broken by it. A refused call fails
// with EPERM, as a call the system will not do for this user would: the
// gate then goes on and ends its run as it would have, where a killed gate
// would leave a caller on the line. clone3 fails with ENOSYS instead, so
// that the C library, finding it missing, falls back to clone, which the
// filter judges by its flags. The calls of the machine's other word sizes
// (32-bit, x32) are refused whole, so they are no way around the list.
// The filter is compiled at build time by libseccomp (seccomp_filter_gen.cc
// holds its rules); here it is only given the gate's process number and
// handed to the kernel.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"

#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "seccomp_filter.inc"

static_assert(kCallFilterForLeakTracer == kSanitizerBuild,
              "the system-call filter was made for the other kind of build");
// The filters' tables and where in each the gate's process number goes.
template <size_t kSize, size_t kSlots>
constexpr bool marksWhereSlotsSay(const sock_filter (&filter)[kSize],
                                  const unsigned short (&slots)[kSlots]) {
  for (unsigned short slot : slots) {
    if (slot >= kSize || filter[slot].k != kCallFilterPidMark) return false;
  }
  return true;
}
static_assert(marksWhereSlotsSay(kCallFilter, kCallFilterPidSlots) &&
                  marksWhereSlotsSay(kJudgeCallFilter, kJudgeCallFilterPidSlots),
              "a filter's table names a process-number slot that holds no mark");

namespace {

template <size_t kSize, size_t kSlots>
long loadFilter(const sock_filter (&table)[kSize], const unsigned short (&slots)[kSlots]) {
  sock_filter program[kSize];
  std::copy(std::begin(table), std::end(table), program);
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (unsigned short slot : slots) program[slot].k = self;
  sock_fprog filter{static_cast<unsigned short>(kSize), program};
  long loaded = -1;
#ifdef SYS_seccomp
  loaded = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter);
#else
  errno = ENOSYS;
#endif
  // Kernels before 3.17 take a filter through prctl alone.
  if (loaded != 0 && errno == ENOSYS) loaded = prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter);
  return loaded;
}

}  // namespace

SandboxPart denySystemCalls(SandboxRole role, std::string* missing) {
  const long loaded = role == SandboxRole::kJudge
                          ? loadFilter(kJudgeCallFilter, kJudgeCallFilterPidSlots)
                          : loadFilter(kCallFilter, kCallFilterPidSlots);
  if (loaded != 0) {
    *missing = std::string("no seccomp filter (") + std::strerror(errno) +
               "), so programs, processes and connections are not limited";
    return SandboxPart::kNotHeld;
  }
  return SandboxPart::kHeld;
}

#else

SandboxPart denySystemCalls(SandboxRole, std::string* missing) {
  *missing = "this system has no seccomp, so programs, processes and connections are not limited";
  return SandboxPart::kNotHeld;
}

#endif
