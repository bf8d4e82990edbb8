// The moment the caller's line is open, before the first byte from it is
// read: the run gives up, for the rest of the process, all it will never
// need (platform/sandbox.h). Before that it settles what it would otherwise
// open later: the display files by the names the system gives them; the
// lockout's state file, the record of one-time codes taken, the hash
// checks' slot files and the run log made where they are missing; the
// system log connected. The settling is the same with the sandbox off, so
// that turning it off changes nothing else. In a split run the judge
// settles and keeps the files it writes (judgeReady), and the line's
// process the display files and the node's directory for hangup.now.
#pragma once

#include <string>

#include "files/door_config.h"
#include "files/keys_file.h"
#include "platform/sandbox.h"
#include "run/hash_turn.h"
#include "run/lockout.h"

// What the judge made ready before the sandbox, for the tries to use as it
// was found then (while every directory could still be listed): the files
// it writes, the lockout as settled, the record of the codes taken, the
// hash checks' slots. The run record keeps it.
struct JudgeReady {
  SandboxFiles files;
  LockoutPlan lockout;
  std::string codesRecord;
  HashSlots slots;
};

// Made ready now: the record of the codes taken with `keysPath`
// (TOLVANE_KEYS, "" when none) for the caller's key in `keys`, the lockout
// (`configPath`, the configuration as found, and `user`, the lockout's
// user, lockoutUser; a caller with a key is counted in the record of its
// codes), the run log and the hash checks' slot files.
JudgeReady judgeReady(const DoorConfig& config, const std::string& configPath,
                      const std::string& user, const std::string& keysPath,
                      const KeysFileRead& keys);

// The line's side: `config`'s six display files are named by the system's
// names from here on, and the sandbox is asked for with them, the node's
// directory and `files` (those of the judge, for a run that is one
// process; none for the line's process of a split run). Says once on the
// console what could not be set up, and notes the level for the record.
void enterLineSandbox(DoorConfig& config, SandboxFiles files);
