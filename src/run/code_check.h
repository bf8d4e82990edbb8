// The try's comparison for a caller who has a key in the keys file
// (TOLVANE_KEYS): the current one-time code of that key, or the one of the
// step either side, and never one that has been taken before. The record of
// the codes taken is kept per key, not per gate, in one state file for the
// keys: beside the keys file as KEYS.used, or under TOLVANE_STATE_DIR as
// one-time-codes.used, so that a code taken on one node or at one gate is
// refused on every other that shares it. Any doubt refuses the code: a
// record that cannot be read or written, or one that had to be started
// afresh.
#pragma once

#include <string>

#include "files/key_uri.h"

// Where the record of the codes taken with the keys file `keysPath` lies.
std::string usedCodesPath(const std::string& keysPath);

// The record of the codes taken with `keysPath`, made now when it is
// missing, so that a run which may make no file by then finds it there;
// the tries then use the path found now. "" when no keys are in use.
std::string usedCodesFileReady(const std::string& keysPath);

// True when `attempt` is a code of `key` not taken before; it is then taken.
// A code that was taken already is refused with one console line naming
// `userName`, and the run's record says so.
bool codeAccepted(const OneTimeKey& key, const std::string& keysPath, const std::string& attempt,
                  const std::string& userName);
