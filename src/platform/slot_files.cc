// A set of slot files, the same on every platform: the platform opens,
// locks and closes each file (slot_files_posix.cc, slot_files_win32.cc).
#include "platform/slot_files.h"

#include <string>
#include <vector>

namespace {

struct SlotSet {
  std::vector<SlotFile> files;
  int held = -1;  // index into files, or -1
};

SlotSet* setOf(SlotSetHandle handle) { return reinterpret_cast<SlotSet*>(handle); }

}  // namespace

std::string slotsOpen(const std::string& base, int count, SlotSetHandle* handle) {
  auto* set = new SlotSet;
  for (int i = 1; i <= count; ++i) {
    SlotFile file = -1;
    const std::string failure = slotFileOpen(base + std::to_string(i), &file);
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
    if (slotFileTryLock(set->files[i])) {
      set->held = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void slotGiveBack(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  if (set->held < 0) return;
  slotFileUnlock(set->files[static_cast<size_t>(set->held)]);
  set->held = -1;
}

void slotsClose(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  slotGiveBack(handle);
  for (SlotFile file : set->files) slotFileClose(file);
  delete set;
}

void slotsForget(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  for (SlotFile file : set->files) slotFileClose(file);
  delete set;
}
