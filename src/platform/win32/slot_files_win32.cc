// Slot files on Windows: a place is a LockFileEx on the first byte of one
// file of the set, held by the handle, so two sets opened in one process
// exclude each other as two processes do. The files stay open for the run,
// opened as every file the door makes is (openOwnFile).
#include <windows.h>

#include <string>

#include "platform/slot_files.h"
#include "platform/win32/win32_platform.h"

namespace {

HANDLE handleOf(SlotFile file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

std::string slotFileOpen(const std::string& path, SlotFile* file) {
  std::string refused;
  HANDLE opened = openOwnFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &refused);
  if (opened == INVALID_HANDLE_VALUE) return path + " cannot be opened: " + refused;
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    return path + " is not a file";
  }
  *file = reinterpret_cast<SlotFile>(opened);
  return "";
}

bool slotFileTryLock(SlotFile file) {
  OVERLAPPED first{};
  return LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &first) != 0;
}

void slotFileUnlock(SlotFile file) {
  OVERLAPPED first{};
  UnlockFileEx(handleOf(file), 0, 1, 0, &first);
}

void slotFileClose(SlotFile file) { CloseHandle(handleOf(file)); }
