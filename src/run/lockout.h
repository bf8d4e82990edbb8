// The run's side of the lockout (TOLVANE_LOCKOUT=N/M): where this gate's
// state file lies, the look before the prompt, and the clearing on access.
// A run that reaches the prompt counts as a refusal of its user from that
// moment, and only an access takes the count back: so a caller who hangs up
// after a wrong guess, or whose gate is killed, has been refused all the
// same. Whatever goes wrong with the state file costs one console message
// and the lockout for this run, never the run.
#pragma once

#include <string>

// The state file of the gate whose configuration is `configPath`: beside it,
// or under TOLVANE_STATE_DIR when that is set.
std::string lockoutStatePath(const std::string& configPath);

// The state file the look before the prompt will use, made now when it is
// missing, so that a run which may make no file by then finds it there;
// "" when the look will use none (no lockout, or nobody to count).
std::string lockoutStateFileReady(const std::string& configPath, const std::string& user);

// Before the prompt, as one step under the state file's lock: true when
// `user` (see lockoutUser) is locked out, after the one console line that
// says until when; otherwise this run is counted as a refusal.
bool lockoutRefusesAtOnce(const std::string& configPath, const std::string& user);

// The password matched: the count of the user looked at before the prompt
// is cleared.
void clearRefusals();
