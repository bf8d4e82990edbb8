// The try's comparison for a caller who has a key in the keys file
// (TOLVANE_KEYS): the current one-time code of that key, or the one of the
// step either side, and never one that has been taken before. The record
// of the codes taken is kept per secret, not per gate or keys file: one
// file a secret, named by a keyed hash of it ("code-<32 hex digits>.used")
// in the machine's state directory (run/state_place.h), so that a code
// taken on one node, at one gate, through a keys file's link or copy, or
// under another length of code or period, is refused on every other. The
// caller's lockout is kept in the same file (run/lockout.h), so it counts
// across every gate that holds the secret. Where the machine's directory
// cannot be used the record lies beside the keys file, shared only with
// the gates of that folder, and the console and the run's record say so.
// Any doubt refuses the code: a record that cannot be read or written, or
// one that had to be started afresh.
#pragma once

#include <string>

#include "files/key_uri.h"

// Where the record of the codes of `key`, read from the keys file
// `keysPath`, lies, made now when it is missing, so that a run which may
// make no file by then finds it there; the tries then use the path found
// now. "" when no key is in use or it cannot be named (the try then says
// why). The run keeps the answer for the tries.
std::string usedCodesFileReady(const OneTimeKey& key, const std::string& keysPath);

// True when `attempt` is a code of `key` not taken before in `record` (the
// path usedCodesFileReady answered); it is then taken.
// A code that was taken already is refused with one console line naming
// `userName`, and the run's record says so.
bool codeAccepted(const OneTimeKey& key, const std::string& record, const std::string& attempt,
                  const std::string& userName);
