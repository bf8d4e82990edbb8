// The try's comparison: configuration line 4 as a plain password, equal
// byte for byte, or as an Argon2id hash that the attempt must hash to.
#pragma once

#include <string>

#include "files/door_config.h"
#include "run/hash_turn.h"

// True when `attempt` is the configured password, compared in constant
// time. The comparison is one step; a hash waits its turn first in `slots`
// (run/hash_turn.h). A hash that cannot be computed matches
// nothing, and a further step tells the operator why.
bool attemptMatches(const DoorConfig& config, const HashSlots& slots, const std::string& attempt);
