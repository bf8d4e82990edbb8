// The try's comparison: configuration line 4 as a plain password, equal
// byte for byte, or as an Argon2id hash that the attempt must hash to.
#pragma once

#include <string>

#include "files/door_config.h"

// True when `attempt` is the configured password. The comparison is one
// step; a hash that cannot be computed matches nothing, and a second step
// tells the operator why.
bool attemptMatches(const DoorConfig& config, const std::string& attempt);
