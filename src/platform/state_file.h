// A small file kept between runs (the lockout's state): opened, made when it
// is missing, and locked against every other process for one read and one
// rewrite, so that gates on many nodes updating it at once each see the
// others' changes whole and lose none.
//  1. Locking waits at most about half a second for another holder, then
//     fails: a holder that hangs cannot hold the door up, and a signal or
//     the run timer is acted on soon after.
//  2. Every answer is "" on success or the system's reason in words.
//  3. A file made here may be read and written by its owner alone, and a
//     file that is not the owner's own plain file, or that lies where
//     others could plant or swap it, is refused (where the platform can
//     tell: platform/posix/posix_platform.h, openOwnFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using StateFileHandle = intptr_t;

// Opens `path` for reading and writing, making it when it is missing, and
// takes the lock.
std::string stateFileOpenLocked(const std::string& path, StateFileHandle* handle);
// Reads the whole file, or `limit` + 1 bytes of one that is longer.
std::string stateFileRead(StateFileHandle handle, size_t limit, std::string* text);
// Puts `text` in place of what the file held.
std::string stateFileReplace(StateFileHandle handle, const std::string& text);
// Renames the file, still locked, to `asidePath`, and makes a new, empty
// one at `path`, locked in turn: `handle` is then the new one's and the old
// one is closed. On failure `handle` is still the old one's.
std::string stateFileSetAside(StateFileHandle* handle, const std::string& path,
                              const std::string& asidePath);
// Lets the lock go and closes the file.
void stateFileClose(StateFileHandle handle);

// "" when `directory` is there and may hold state files as rule 3 has them
// (every directory on the way to it sound, where the platform can tell);
// else why not, in words.
std::string stateDirectoryProblem(const std::string& directory);
