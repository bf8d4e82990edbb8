// The keys file (TOLVANE_KEYS): one line a user, the user's name as the
// door information file gives it, a TAB, and that user's key as a key URI
// (files/key_uri.h). Lines that begin with "#", and empty lines, are passed
// over; lines may end in CR LF, LF, CR or LF CR. Names match without regard
// to case or to spaces around them, as the lockout counts a user.
//  1. The file is read whole, and every line is checked whoever it names: a
//     file with one bad line is a mistake the operator hears of on every
//     run, not only when that user calls.
//  2. Only the key of the run's user is kept; every other secret read is
//     wiped.
//  3. The file is a secret: on a system whose files have permission bits,
//     one that others than its owner may read or write is refused.
//  4. A problem names the file, and the line where there is one, and never
//     quotes a key.
#pragma once

#include <cstddef>
#include <string>

#include "files/key_uri.h"

// The most the file may hold: some thousands of users.
constexpr size_t kMaxKeysFileBytes = 1 << 20;

struct KeysFileRead {
  bool found = false;   // the user has a key
  OneTimeKey key;       // that key
  std::string problem;  // empty, or "<path> line <n>: <what>" / "<path>: <what>"
};

// Reads the file at `path`, each block one step, and keeps the key of
// `userName`.
void readKeysFile(const std::string& path, const std::string& userName, KeysFileRead* read);

// The same rules over the file's text, for the reader and its tests.
void readKeysText(const std::string& path, const std::string& text, const std::string& userName,
                  KeysFileRead* read);
