// The real file system of the POSIX build, compiled here under another name
// for its block read, with a counting fsRead in front of it.
#include "fuzz/counting_filesys.h"

#define fsRead uncountedFsRead
#include "platform/posix/filesys_posix.cc"
#undef fsRead

namespace {
FsReadCount counted;
}

FsReadCount& fsReadCount() { return counted; }

int fsRead(int handle, unsigned char* buffer, int capacity, int* count) {
  ++counted.calls;
  if (capacity != 512) ++counted.wrongSize;
  const int answer = uncountedFsRead(handle, buffer, capacity, count);
  if (answer == 0) counted.bytes += *count;
  return answer;
}
