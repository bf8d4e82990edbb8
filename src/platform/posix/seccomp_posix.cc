// The sandbox's system calls on Linux: a seccomp filter, through libseccomp,
// that refuses what a gate never needs once its caller's line is open.
// Everything else is allowed, so nothing the gate still does (reading,
// writing, waiting, the line's modes, its own signals) can be broken by it.
// A refused call fails with EPERM, as a call the system will not do for
// this user would: the gate then goes on and ends its run as it would have,
// where a killed gate would leave a caller on the line. clone3 fails with
// ENOSYS instead, so that the C library, finding it missing, falls back to
// clone, which the filter judges by its flags. The 32-bit system calls of
// the same machine are filtered alike, so they are no way around the list.
#include <errno.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"

#ifdef __linux__
#include <seccomp.h>

namespace {

// Refused outright, by what they would give a fault in the gate.
constexpr const char* kRefused[] = {
    // another program, or a process of its own
    "execve", "execveat", "fork", "vfork",
    // a new connection or listener (the line and the system log are open)
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // another process: tracing it, its memory, its descriptors, its signals
    "process_vm_readv", "process_vm_writev", "pidfd_open", "pidfd_getfd", "pidfd_send_signal",
    // the system: mounts, namespaces, modules, kernel keys, rebooting
    "mount", "umount", "umount2", "pivot_root", "chroot", "move_mount", "open_tree", "fsopen",
    "fsconfig", "fsmount", "fspick", "mount_setattr", "unshare", "setns", "init_module",
    "finit_module", "delete_module", "kexec_load", "kexec_file_load", "add_key", "request_key",
    "keyctl", "reboot", "swapon", "swapoff", "acct",
    // what reaches past a filter of calls: io_uring's own operations, BPF
    "io_uring_setup", "io_uring_enter", "io_uring_register", "bpf", "perf_event_open",
    "userfaultfd",
    // what Landlock leaves to the owner's rights: owners, modes, attributes,
    // and truncating a file by its name
    "chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "chown32",
    "fchown32", "lchown32", "setxattr", "lsetxattr", "fsetxattr", "removexattr", "lremovexattr",
    "fremovexattr", "truncate", "truncate64"};

// Signals go to the gate itself only (raise, abort, dying of a signal).
constexpr const char* kSignalling[] = {"kill", "tkill", "tgkill", "rt_sigqueueinfo",
                                       "rt_tgsigqueueinfo"};

struct Filter {
  scmp_filter_ctx context = nullptr;
  std::string failed;  // the first call that could not be added
};

// Adds the rule for `name`, if the machine has such a call. A call that
// is not the machine's own (only one of its other word sizes has it) may
// be refused by libseccomp on some of them, which costs nothing.
void add(Filter& filter, const char* name, uint32_t action, unsigned count = 0,
         const scmp_arg_cmp* compare = nullptr) {
  const int number = seccomp_syscall_resolve_name(name);
  if (number == __NR_SCMP_ERROR) return;
  const int result = seccomp_rule_add_array(filter.context, action, number, count, compare);
  if (result < 0 && number >= 0 && filter.failed.empty())
    filter.failed = std::string(name) + ": " + std::strerror(-result);
}

void addRules(Filter& filter) {
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  for (const char* name : kRefused) add(filter, name, refuse);
  add(filter, "clone3", SCMP_ACT_ERRNO(ENOSYS));
  if (!kSanitizerBuild) {
    add(filter, "clone", refuse);
    add(filter, "ptrace", refuse);
  } else {
    // The leak check's tracer: a task sharing the gate's memory, never a
    // process of its own (which has no CLONE_VM, or waits as vfork does).
    const scmp_arg_cmp ownMemory{0, SCMP_CMP_MASKED_EQ, CLONE_VM, 0};
    const scmp_arg_cmp vforkLike{0, SCMP_CMP_MASKED_EQ, CLONE_VFORK, CLONE_VFORK};
    add(filter, "clone", refuse, 1, &ownMemory);
    add(filter, "clone", refuse, 1, &vforkLike);
  }
  const scmp_arg_cmp notSelf{0, SCMP_CMP_NE, static_cast<scmp_datum_t>(getpid()), 0};
  for (const char* name : kSignalling) add(filter, name, refuse, 1, &notSelf);
  // Typing into the operator's terminal as if at its keyboard, and the
  // virtual console's selection and paste. The request is compared in its
  // low 32 bits, which are all the kernel reads of it.
  for (unsigned long request :
       {static_cast<unsigned long>(TIOCSTI), static_cast<unsigned long>(TIOCLINUX)}) {
    const scmp_arg_cmp typed{1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request};
    add(filter, "ioctl", refuse, 1, &typed);
  }
}

// The machine's other word sizes, which its programs may call too.
void addSameMachine(scmp_filter_ctx context) {
#if defined(__x86_64__)
  seccomp_arch_add(context, SCMP_ARCH_X86);
  seccomp_arch_add(context, SCMP_ARCH_X32);
#elif defined(__aarch64__)
  seccomp_arch_add(context, SCMP_ARCH_ARM);
#endif
}

}  // namespace

SandboxPart denySystemCalls(std::string* missing) {
  Filter filter;
  filter.context = seccomp_init(SCMP_ACT_ALLOW);
  if (filter.context == nullptr) {
    *missing =
        "no seccomp filter (libseccomp cannot start), so programs, processes and "
        "connections are not limited";
    return SandboxPart::kNotHeld;
  }
  // A call of a machine the filter does not know is refused, not killed.
  seccomp_attr_set(filter.context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM));
  addSameMachine(filter.context);
  addRules(filter);
  const int loaded = filter.failed.empty() ? seccomp_load(filter.context) : 0;
  seccomp_release(filter.context);
  if (!filter.failed.empty() || loaded < 0) {
    const std::string why = !filter.failed.empty() ? filter.failed : std::strerror(-loaded);
    *missing =
        "no seccomp filter (" + why + "), so programs, processes and connections are not limited";
    return SandboxPart::kNotHeld;
  }
  return SandboxPart::kHeld;
}

#else

SandboxPart denySystemCalls(std::string* missing) {
  *missing = "this system has no seccomp, so programs, processes and connections are not limited";
  return SandboxPart::kNotHeld;
}

#endif
