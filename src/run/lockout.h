// The run's side of the lockout (TOLVANE_LOCKOUT=N/M): where this gate's
// state file lies, the look before the prompt, and the clearing on access.
// A run that reaches the prompt counts as a refusal of its user from that
// moment, and only an access takes the count back: so a caller who hangs up
// after a wrong guess, or whose gate is killed, has been refused all the
// same. A state file that cannot keep the count (held by another's lock,
// another user's, a link, no file, unreadable) refuses the run before the
// prompt; a corrupt one is set aside and a new one started. A limit that
// is no limit, or a file that names nobody, costs one console message and
// the lockout for this run.
#pragma once

#include <string>

// The state file of the gate whose configuration is `configPath`: beside it,
// or under TOLVANE_STATE_DIR when that is set.
std::string lockoutStatePath(const std::string& configPath);

// The limit in force when TOLVANE_LOCKOUT is unset and the gate takes
// one-time codes, which a guesser would otherwise try at leisure: six
// digits and a window of three steps give nine chances in a million a try.
constexpr int kKeysLockoutRefusals = 5;
constexpr int kKeysLockoutMinutes = 15;

// The state file the look before the prompt will use, made now when it is
// missing and set aside now when it is corrupt (as the look would), so that
// a run which may make and rename no file by then finds it there and whole;
// "" when the look will use none (no lockout, or nobody to count).
std::string lockoutStateFileReady(const std::string& configPath, const std::string& user,
                                  bool keysInUse = false);

// Before the prompt, as one step under the state file's lock: true when the
// run is refused at once, `user` (see lockoutUser) being locked out or the
// state file unable to count, after the console line that says which (the
// run's record notes it too); otherwise this run is counted as a refusal.
// With `keysInUse` and TOLVANE_LOCKOUT unset, the limit is 5 refusals in 15
// minutes. The console names a user counted by name as `userName`, the
// door information file's own, as every message does.
bool lockoutRefusesAtOnce(const std::string& configPath, const std::string& user,
                          bool keysInUse = false, const std::string& userName = "");

// The password matched: the count of the user looked at before the prompt
// is cleared.
void clearRefusals();
