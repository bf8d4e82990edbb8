// The file system as the reader sees it: open an existing file for reading
// by path, read blocks, close. Every answer is 0 or a run-time error number,
// so the reader can raise it unchanged.
//  1. Opening never blocks (a FIFO or a device named as a file must not hang).
//  2. Names are matched without regard to case, component by component; an
//     exact match wins. A backslash separates directories too.
//  3. A missing file is 53, a missing directory 76, a refusal of access 75,
//     another program's lock 70.
#pragma once

#include <cstdint>
#include <string>

// The file system's answers, numbered as the reader raises them.
enum FileSystemAnswer : int16_t {
  kFileNotFound = 53,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// True when `path`, made absolute, is too long for this file system.
bool fsPathTooLong(const std::string& path);

// Opens `path` for reading; on success stores the handle and answers 0.
int fsOpenForReading(const std::string& path, int* handle);

// Opens `path` for reading as fsOpenForReading does, as a file that only
// the door's own user or root can have written: where the platform can
// tell, every directory on the way is one no one else may change (as for
// the files the door writes), the name is no link, and the file is a
// plain file of this user's or root's. Answers as fsOpenForReading; a file
// refused for who could have written it is 75, with `why` in words (empty
// for any other failure).
int fsOpenGuarded(const std::string& path, int* handle, std::string* why);

// Reads up to `capacity` bytes; stores the count (0 at the end) and answers
// 0, or answers an error number (a file that cannot be read as data is 75).
int fsRead(int handle, unsigned char* buffer, int capacity, int* count);

// The permission bits of the open file `handle` (0777 of its mode), for a
// file that must be its owner's alone; -1 on a system whose files have no
// such bits (Windows, whose files are guarded otherwise).
int fsPermissionBits(int handle);

// Closes the handle; answers 0 or 75.
int fsClose(int handle);

// The absolute path of the existing file `path` as the system names it,
// found as fsOpenForReading finds it; `path` as it stands when it cannot be
// found.
std::string fsFullPath(const std::string& path);

// Creates the empty file `path` (the path as the system takes it, no name
// matching), or leaves it as it is when it exists; answers 0, 76 when its
// directory is missing, or 75 when it cannot be made or is refused as a
// file another could have planted (a link, another user's file, a file in
// a directory others may write); `why`, when given, says why in words
// then.
int fsCreateEmpty(const std::string& path, std::string* why = nullptr);
