// The run's side of the lockout: where this run's count lies, the look
// before the prompt, and the clearing on access. The lockout is on unless
// TOLVANE_LOCKOUT=off: TOLVANE_LOCKOUT=N/M sets its limit, and without it
// 5 refusals in 15 minutes lock a user out. A run that reaches the prompt
// counts as a refusal of its user from that moment, and only an access
// takes the count back: so a caller who hangs up after a wrong guess, or
// whose gate is killed, has been refused all the same (a host that never
// hangs up a refused caller still meets the limit). A caller with a key
// is counted in the record of one-time codes of that key (run/code_check.h),
// shared by every gate that holds it; any other in this gate's state file.
// A lockout the sysop asked for (TOLVANE_LOCKOUT set), or one that guards
// codes, refuses the run before the prompt when its file cannot keep the
// count (held by another's lock, another user's, a link, no file,
// unreadable); the lockout on by default says so on the console and in the
// run's record and the run goes on without it. A corrupt file is set aside
// and a new one started.
#pragma once

#include <string>

#include "files/lockout_state.h"

// The limit in force when TOLVANE_LOCKOUT is unset: six digits of a code
// and a window of three steps give nine chances in a million a try, and a
// password typed by hand is held to the same pace.
constexpr int kDefaultLockoutRefusals = 5;
constexpr int kDefaultLockoutMinutes = 15;

// The state file of the gate whose configuration is `configPath`: beside it,
// or under TOLVANE_STATE_DIR when that is set.
std::string lockoutStatePath(const std::string& configPath);

// The run's lockout as settled before the sandbox, and whether the look
// before the prompt counted this run. Carried in the run record.
struct LockoutPlan {
  bool on = false;
  bool failsClosed = false;  // a file that cannot count refuses the run
  bool codesRecord = false;  // the file is the record of a key's codes
  LockoutLimit limit;
  std::string user;
  std::string path;  // "" when there is none (no lockout, or nobody to count)
  bool counted = false;
};

// Settles this run's lockout once, before the sandbox: TOLVANE_LOCKOUT read
// (a value that is no limit costs one console line and leaves the default),
// `user` (lockoutUser) the one counted, and its file: `codesRecord` when
// the caller has a key (the record of the codes of that key), else this
// gate's state file, made now when it is missing and set aside now when it
// is corrupt, so that a run which may make and rename no file by then
// finds it there and whole. `keysInUse` (TOLVANE_KEYS set) makes the
// lockout fail closed as a sysop's does.
LockoutPlan settleLockout(const std::string& configPath, const std::string& user, bool keysInUse,
                          const std::string& codesRecord);

// Before the prompt, as one step under the file's lock: true when the run
// is refused at once, its user being locked out or a lockout that fails
// closed unable to count, after the console line that says which (the
// run's record notes it too); otherwise this run is counted as a refusal.
// The console names a user counted by name as `userName`, the door
// information file's own, as every message does.
bool lockoutRefusesAtOnce(LockoutPlan& plan, const std::string& userName);

// The password matched: the count of the user looked at before the prompt
// is cleared.
void clearRefusals(LockoutPlan& plan);
