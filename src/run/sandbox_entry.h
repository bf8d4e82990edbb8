// The moment the caller's line is open, before the first byte from it is
// read: the run gives up, for the rest of the process, all it will never
// need (platform/sandbox.h). Before that it settles what it would otherwise
// open later: the display files by the names the system gives them; the
// lockout's state file, the record of one-time codes taken, the hash
// checks' slot files and the run log made where they are missing; the
// system log connected. The settling is the same with the sandbox off, so
// that turning it off changes nothing else.
#pragma once

#include <string>

#include "files/door_config.h"
#include "files/keys_file.h"

// `config`'s six display files are named by the system's names from here
// on; `configPath` is the configuration file as found and `user` the
// lockout's user (lockoutUser), for the lockout's state file; `keysPath`
// the keys file of one-time codes (TOLVANE_KEYS), "" when none, and `keys`
// what was read from it, for the record of the codes taken (and the
// lockout of a caller with a key). Says once on the console what could not
// be set up, and notes the level for the run's record.
void enterRunSandbox(DoorConfig& config, const std::string& configPath, const std::string& user,
                     const std::string& keysPath, const KeysFileRead& keys);
