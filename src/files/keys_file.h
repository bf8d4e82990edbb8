// The keys file (TOLVANE_KEYS): one line a user, the user's name as the
// door information file gives it, a TAB, and that user's key as a key URI
// (files/key_uri.h). Lines that begin with "#", and empty lines, are passed
// over; lines may end in CR LF, LF, CR or LF CR. A name matches the drop
// file's by their keys (files/name_key.h), whole, without regard to case or
// to blanks around them or how many stand between words, as the lockout
// counts a user; a NUL or other control byte in a name is a mistake.
//  1. The file is read whole, and every line is checked whoever it names: a
//     file with one bad line is a mistake the operator hears of on every
//     run, not only when that user calls.
//  2. Only the key of the run's user is kept; every other secret read is
//     wiped.
//  3. The file is a secret, and whoever could write it could give a user a
//     key of their own: on a system whose files have permission bits, one
//     that others than its owner may read or write is refused, as is one
//     owned by another user than the gate's and root, or reached through
//     folders another user could change (fsOpenGuarded).
//  4. A problem names the file, and the line where there is one, and never
//     quotes a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/key_uri.h"

// The most the file may hold: some thousands of users.
constexpr size_t kMaxKeysFileBytes = 1 << 20;

struct KeysFileRead {
  bool found = false;   // the user has a key
  OneTimeKey key;       // that key
  std::string problem;  // empty, or "<path> line <n>: <what>" / "<path>: <what>"
};

// Reads the file at `path`, each block one step, and keeps the key of the
// user whose name has the key `userKey` (nameKeyOf; 0: nobody's).
void readKeysFile(const std::string& path, uint64_t userKey, KeysFileRead* read);

// The same rules over the file's text, for the reader and its tests.
void readKeysText(const std::string& path, const std::string& text, uint64_t userKey,
                  KeysFileRead* read);
