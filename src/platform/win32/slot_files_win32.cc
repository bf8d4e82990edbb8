// Slot files on Windows: a place is a LockFileEx on the first byte of one
// file of the set, held by the handle, so two sets opened in one process
// exclude each other as two processes do. The files stay open for the run,
// opened as every file the door makes is (openOwnFile).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/slot_files.h"
#include "platform/win32/win32_platform.h"

namespace {

struct SlotSet {
  std::vector<HANDLE> files;
  int held = -1;  // index into files, or -1
};

SlotSet* setOf(SlotSetHandle handle) { return reinterpret_cast<SlotSet*>(handle); }

}  // namespace

std::string slotsOpen(const std::string& base, int count, SlotSetHandle* handle) {
  auto* set = new SlotSet;
  for (int i = 1; i <= count; ++i) {
    const std::string path = base + std::to_string(i);
    std::string refused;
    HANDLE file = openOwnFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &refused);
    std::string failure;
    if (file == INVALID_HANDLE_VALUE) {
      failure = path + " cannot be opened: " + refused;
    } else if (GetFileType(file) != FILE_TYPE_DISK) {
      CloseHandle(file);
      failure = path + " is not a file";
    }
    if (!failure.empty()) {
      slotsClose(reinterpret_cast<SlotSetHandle>(set));
      return failure;
    }
    set->files.push_back(file);
  }
  *handle = reinterpret_cast<SlotSetHandle>(set);
  return "";
}

bool slotTake(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  if (set->held >= 0) return true;
  for (size_t i = 0; i < set->files.size(); ++i) {
    OVERLAPPED first{};
    if (LockFileEx(set->files[i], LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &first)) {
      set->held = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void slotGiveBack(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  if (set->held < 0) return;
  OVERLAPPED first{};
  UnlockFileEx(set->files[static_cast<size_t>(set->held)], 0, 1, 0, &first);
  set->held = -1;
}

void slotsClose(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  slotGiveBack(handle);
  for (HANDLE file : set->files) CloseHandle(file);
  delete set;
}
