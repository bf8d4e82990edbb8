// A kernel without some of its system calls, as a test makes one: from the
// call on, in this process and every program it starts, each call named
// fails as a kernel that lacks it answers, through a seccomp filter of the
// test's own (libseccomp sets no_new_privs for it). So the door's sandbox
// can be seen on a kernel without Landlock, or without seccomp, on any
// machine.
#pragma once

#include <errno.h>
#include <seccomp.h>

#include <initializer_list>

struct HiddenCall {
  const char* name;
  int error = ENOSYS;
  long firstArgument = -1;  // only when the first argument is this; -1: always
};

inline bool hideCalls(std::initializer_list<HiddenCall> calls) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return false;
  // Calls of the machine's other word sizes are left to whatever filter
  // comes after, as a kernel would leave them.
  bool added = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ALLOW) == 0;
  for (const HiddenCall& call : calls) {
    const int number = seccomp_syscall_resolve_name(call.name);
    const scmp_arg_cmp first{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(call.firstArgument), 0};
    added = added && number != __NR_SCMP_ERROR &&
            seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(call.error), number,
                                   call.firstArgument < 0 ? 0 : 1, &first) == 0;
  }
  const bool loaded = added && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return loaded;
}

// A kernel before Landlock (5.13).
inline bool hideLandlock() {
  return hideCalls(
      {{"landlock_create_ruleset"}, {"landlock_add_rule"}, {"landlock_restrict_self"}});
}
