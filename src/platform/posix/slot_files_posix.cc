// Slot files on POSIX: a place is an flock on one file of the set, which is
// held by the open file description, so two sets opened in one process
// exclude each other as two processes do. The files stay open for the run;
// taking a place is one non-blocking flock a file. They are opened as every
// file the door makes is (openOwnFile).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/slot_files.h"

std::string slotFileOpen(const std::string& path, SlotFile* file) {
  std::string refused;
  const int fd = openOwnFile(path, O_RDWR | O_CREAT | O_NONBLOCK, &refused);
  if (fd < 0) return path + " cannot be opened: " + refused;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return path + " is not a file";
  }
  *file = fd;
  return "";
}

bool slotFileTryLock(SlotFile file) {
  return flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0;
}

void slotFileUnlock(SlotFile file) { flock(static_cast<int>(file), LOCK_UN); }

void slotFileClose(SlotFile file) { close(static_cast<int>(file)); }
