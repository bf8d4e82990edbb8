// The POSIX file system with every block read counted, so that a fuzz target
// can hold the reader to its one-system-read-per-512-byte-block rule. Links
// in place of src/platform/posix/filesys_posix.cc and answers exactly as it does.
#pragma once

struct FsReadCount {
  long calls = 0;      // fsRead calls since the last reset
  long wrongSize = 0;  // calls that asked for anything but one 512-byte block
  long bytes = 0;      // bytes those calls delivered
};

FsReadCount& fsReadCount();
