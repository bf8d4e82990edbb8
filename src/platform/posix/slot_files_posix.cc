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
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/slot_files.h"

namespace {

struct SlotSet {
  std::vector<int> files;
  int held = -1;  // index into files, or -1
};

SlotSet* setOf(SlotSetHandle handle) { return reinterpret_cast<SlotSet*>(handle); }

}  // namespace

std::string slotsOpen(const std::string& base, int count, SlotSetHandle* handle) {
  auto* set = new SlotSet;
  for (int i = 1; i <= count; ++i) {
    const std::string path = base + std::to_string(i);
    std::string refused;
    const int fd = openOwnFile(path, O_RDWR | O_CREAT | O_NONBLOCK, &refused);
    struct stat st;
    std::string failure;
    if (fd < 0) {
      failure = path + " cannot be opened: " + refused;
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      failure = path + " is not a file";
    }
    if (!failure.empty()) {
      slotsClose(reinterpret_cast<SlotSetHandle>(set));
      return failure;
    }
    set->files.push_back(fd);
  }
  *handle = reinterpret_cast<SlotSetHandle>(set);
  return "";
}

bool slotTake(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  if (set->held >= 0) return true;
  for (size_t i = 0; i < set->files.size(); ++i) {
    if (flock(set->files[i], LOCK_EX | LOCK_NB) == 0) {
      set->held = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void slotGiveBack(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  if (set->held < 0) return;
  flock(set->files[static_cast<size_t>(set->held)], LOCK_UN);
  set->held = -1;
}

void slotsClose(SlotSetHandle handle) {
  SlotSet* set = setOf(handle);
  slotGiveBack(handle);
  for (int fd : set->files) close(fd);
  delete set;
}
