// Makes the sandbox's system-call filters at build time, with libseccomp,
// and writes them as C++ tables for seccomp_posix.cc to load, one for the
// line's process and one for the judge (which may still signal the line's
// process through the pidfd it holds of it): so that a gate
// starting for every caller neither maps libseccomp nor compiles the same
// filter at every run (compiling it took more than the rest of a start).
//   seccomp_filter_gen OUTPUT [--leak-tracer]
// The filter is for this machine's own system calls alone. Every call of
// another word size (the 32-bit calls, and x32's on x86-64) meets the
// filter's answer for a foreign machine, EPERM: the gate makes none, so
// refusing them whole leaves no way around the list. The rules are laid out
// as a tree, so a call is judged in a few steps and the kernel checks the
// filter against every call quickly when it is loaded.
// The one value known only at run time, the gate's own process number (a
// signal may go to the gate alone), is written as kPidMark; the table lists
// the instructions that compare with it, for the loader to fill in.
// --leak-tracer: the rules of a build under AddressSanitizer, whose leak
// check at exit needs a task that shares the gate's memory and traces it.
#include <asm/termbits.h>
#include <errno.h>
#include <linux/filter.h>
#include <sched.h>
#include <seccomp.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Greater than any process number Linux hands out (at most 2^22).
constexpr uint32_t kPidMark = 0x7e1d0a5e;

// Refused outright, by what they would give a fault in the gate.
constexpr const char* kRefused[] = {
    // another program, or a process of its own
    "execve", "execveat", "fork", "vfork",
    // a new connection or listener (the line and the system log are open)
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // another process: tracing it, its memory, its descriptors, its signals,
    // its priorities and what it shares with the gate's
    "process_vm_readv", "process_vm_writev", "pidfd_open", "pidfd_getfd", "kcmp", "process_madvise",
    "process_mrelease", "setpriority", "ioprio_set",
    // the clock that codes and the lockout count by, and the kernel's log
    "settimeofday", "clock_settime", "clock_adjtime", "adjtimex", "stime", "syslog", "sethostname",
    "setdomainname", "iopl", "ioperm",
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
// Calls that name a process first, 0 for the caller itself: only that.
constexpr const char* kOwnProcessOnly[] = {
    "prlimit64",     "sched_setaffinity", "sched_setparam", "sched_setscheduler",
    "sched_setattr", "migrate_pages",     "move_pages"};
// fcntl's requests that aim SIGIO (or another signal) at a process.
constexpr unsigned kSignalOwners[] = {8 /* F_SETOWN */, 10 /* F_SETSIG */, 15 /* F_SETOWN_EX */};

struct Filter {
  scmp_filter_ctx context = nullptr;
  std::string failed;  // the first call that could not be added
};

// Adds the rule for `name`, if this machine has such a call.
void add(Filter& filter, const char* name, uint32_t action, unsigned count = 0,
         const scmp_arg_cmp* compare = nullptr) {
  const int number = seccomp_syscall_resolve_name(name);
  if (number == __NR_SCMP_ERROR || number < 0) return;
  const int result = seccomp_rule_add_array(filter.context, action, number, count, compare);
  if (result < 0 && filter.failed.empty())
    filter.failed = std::string(name) + ": " + std::strerror(-result);
}

void addRules(Filter& filter, bool leakTracer, bool judge) {
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  for (const char* name : kRefused) add(filter, name, refuse);
  // The judge ends the line's process by the pidfd it took before its
  // sandbox, and can take no other.
  if (!judge) add(filter, "pidfd_send_signal", refuse);
  const scmp_arg_cmp notOwn{0, SCMP_CMP_NE, 0, 0};
  for (const char* name : kOwnProcessOnly) add(filter, name, refuse, 1, &notOwn);
  for (unsigned request : kSignalOwners) {
    const scmp_arg_cmp owner{1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request};
    add(filter, "fcntl", refuse, 1, &owner);
  }
  // clone3 answers ENOSYS, so that the C library, finding it missing, falls
  // back to clone, which the filter judges by its flags.
  add(filter, "clone3", SCMP_ACT_ERRNO(ENOSYS));
  if (!leakTracer) {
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
  const scmp_arg_cmp notSelf{0, SCMP_CMP_NE, kPidMark, 0};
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

// The line's process: every call refused (EPERM) but those its work needs
// on what it holds open (its line, the console, the channel to the judge,
// a screen) and in itself. Landlock decides which files the opening calls
// reach; a call that could reach another process is pinned to this one.
constexpr const char* kLineAllowed[] = {
    // descriptors it holds, and the few files Landlock leaves it
    "read", "write", "readv", "writev", "pread64", "pwrite64", "lseek", "close", "open", "openat",
    "fstat", "newfstatat", "stat", "lstat", "statx", "readlink", "readlinkat", "access",
    "faccessat", "faccessat2", "getcwd", "getdents64", "flock", "dup", "dup2", "dup3", "poll",
    "ppoll", "select", "pselect6", "ftruncate", "fsync", "fdatasync",
    // the caller's socket and the channel to the judge, both open already
    "sendto", "recvfrom", "sendmsg", "recvmsg", "shutdown", "getsockopt", "getsockname",
    "getpeername",
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise",
    // the clocks, and waits
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time",
    "sched_yield", "futex",
    // its own signals
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "rt_sigpending", "sigaltstack",
    "restart_syscall",
    // who it is, and its end
    "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getpgrp", "getpgid",
    "getsid", "uname", "getrandom", "getrusage", "exit", "exit_group"};

// fcntl's requests the line's process makes: descriptor and status flags,
// duplicates, and the record locks the file system's probes take.
constexpr unsigned kLineFcntls[] = {
    0 /* F_DUPFD */,      1 /* F_GETFD */,      2 /* F_SETFD */,       3 /* F_GETFL */,
    4 /* F_SETFL */,      5 /* F_GETLK */,      6 /* F_SETLK */,       7 /* F_SETLKW */,
    36 /* F_OFD_GETLK */, 37 /* F_OFD_SETLK */, 38 /* F_OFD_SETLKW */, 1030 /* F_DUPFD_CLOEXEC */};

// The terminal requests of its line and console, the modem lines, the
// queues, and the console's speaker.
constexpr unsigned long kLineIoctls[] = {TCGETS,
                                         TCSETS,
                                         TCSETSW,
                                         TCSETSF,
                                         TCSBRK,
                                         TCXONC,
                                         TCFLSH,
                                         TIOCGPGRP,
                                         TIOCOUTQ,
                                         TIOCGWINSZ,
                                         TIOCMGET,
                                         TIOCMBIS,
                                         TIOCMBIC,
                                         TIOCMSET,
                                         FIONREAD,
                                         FIONBIO,
                                         TCGETS2,
                                         TCSETS2,
                                         TCSETSW2,
                                         TCSETSF2,
                                         0x4B2F /* KIOCSOUND */,
                                         0x4B30 /* KDMKTONE */,
                                         0x4B33 /* KDGKBTYPE */};

void addLineAllowList(Filter& filter) {
  const uint32_t allow = SCMP_ACT_ALLOW;
  for (const char* name : kLineAllowed) add(filter, name, allow);
  for (unsigned request : kLineFcntls) {
    const scmp_arg_cmp is{1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request};
    add(filter, "fcntl", allow, 1, &is);
  }
  for (unsigned long request : kLineIoctls) {
    const scmp_arg_cmp is{1, SCMP_CMP_MASKED_EQ, 0xffffffffu, request & 0xffffffffu};
    add(filter, "ioctl", allow, 1, &is);
  }
  const scmp_arg_cmp self{0, SCMP_CMP_EQ, kPidMark, 0};
  for (const char* name : kSignalling) add(filter, name, allow, 1, &self);
  const scmp_arg_cmp own{0, SCMP_CMP_EQ, 0, 0};
  add(filter, "prlimit64", allow, 1, &own);
  add(filter, "sched_getaffinity", allow, 1, &own);
  // hangup.now is made without being opened: a regular file, nothing else.
  const scmp_arg_cmp regular{2, SCMP_CMP_MASKED_EQ, S_IFMT, S_IFREG};
  add(filter, "mknodat", allow, 1, &regular);
  // clone3 answers ENOSYS, as in the other filters.
  add(filter, "clone3", SCMP_ACT_ERRNO(ENOSYS));
}

int fail(const std::string& why) {
  fprintf(stderr, "seccomp_filter_gen: %s\n", why.c_str());
  return 1;
}

// The filter as libseccomp compiles it, read back from a scratch file.
bool exported(scmp_filter_ctx context, std::vector<sock_filter>* program) {
  FILE* scratch = tmpfile();
  if (scratch == nullptr) return false;
  bool read = seccomp_export_bpf(context, fileno(scratch)) == 0 && fseek(scratch, 0, SEEK_SET) == 0;
  sock_filter instruction;
  while (read && fread(&instruction, sizeof instruction, 1, scratch) == 1)
    program->push_back(instruction);
  fclose(scratch);
  return read && !program->empty();
}

// Compiles one filter and adds its table, `name` and `name`PidSlots, to
// `text`; answers what went wrong, or "".
std::string tableText(bool leakTracer, bool judge, const std::string& name, std::string* text) {
  Filter filter;
  // The leak check of a sanitizer's build needs what no list of the line's
  // own work names (tracing, /proc, a task of its own): there the line's
  // process has the judge's refusals instead.
  const bool allowList = !judge && !leakTracer;
  filter.context = seccomp_init(allowList ? SCMP_ACT_ERRNO(EPERM) : SCMP_ACT_ALLOW);
  if (filter.context == nullptr) return "libseccomp cannot start";
  if (seccomp_attr_set(filter.context, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM)) != 0 ||
      seccomp_attr_set(filter.context, SCMP_FLTATR_CTL_OPTIMIZE, 2) != 0) {
    seccomp_release(filter.context);
    return "libseccomp refuses the filter's settings";
  }
  if (allowList) {
    addLineAllowList(filter);
  } else {
    addRules(filter, leakTracer, judge);
  }
  std::vector<sock_filter> program;
  const bool made = filter.failed.empty() && exported(filter.context, &program);
  seccomp_release(filter.context);
  if (!filter.failed.empty()) return filter.failed;
  if (!made) return "the filter cannot be exported";

  std::vector<size_t> pidSlots;
  for (size_t i = 0; i < program.size(); ++i) {
    if (program[i].k != kPidMark) continue;
    if (program[i].code != (BPF_JMP | BPF_JEQ | BPF_K))
      return "the process-number mark stands where no comparison is";
    pidSlots.push_back(i);
  }
  if (pidSlots.empty()) return "no comparison with the gate's own process number";

  *text += "constexpr sock_filter " + name + "[] = {\n";
  char row[80];
  for (const sock_filter& f : program) {
    snprintf(row, sizeof row, "    {0x%04x, %u, %u, 0x%08xu},\n", f.code, f.jt, f.jf, f.k);
    *text += row;
  }
  *text += "};\nconstexpr unsigned short " + name + "PidSlots[] = {";
  for (size_t i = 0; i < pidSlots.size(); ++i)
    *text += (i == 0 ? "" : ", ") + std::to_string(pidSlots[i]);
  *text += "};\n";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--leak-tracer") != 0))
    return fail("usage: seccomp_filter_gen OUTPUT [--leak-tracer]");
  const bool leakTracer = argc == 3;
  std::string text =
      "// Made at build time by seccomp_filter_gen (src/platform/posix): the\n"
      "// sandbox's system-call filters for this machine. Not to be edited.\n"
      "#pragma once\n\n";
  text += std::string("constexpr bool kCallFilterForLeakTracer = ") +
          (leakTracer ? "true" : "false") + ";\n";
  text += "constexpr uint32_t kCallFilterPidMark = " + std::to_string(kPidMark) + "u;\n";
  for (const bool judge : {false, true}) {
    const std::string why =
        tableText(leakTracer, judge, judge ? "kJudgeCallFilter" : "kCallFilter", &text);
    if (!why.empty()) return fail(why);
  }

  // Written beside, then renamed, so that a build stopped halfway leaves no
  // half a table.
  const std::string output = argv[1];
  const std::string partial = output + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return fail("cannot write " + partial);
  }
  if (rename(partial.c_str(), output.c_str()) != 0)
    return fail("cannot rename " + partial + ": " + std::strerror(errno));
  return 0;
}
