// The node's lock is a one-place set of slot files (platform/slot_files.h):
// a lock the operating system holds for the process, so a gate that dies,
// however it dies, lets its node go.
#include "run/node_lock.h"

#include <string>

#include "caller/run_log.h"
#include "console/console.h"
#include "platform/filesys.h"
#include "platform/process.h"
#include "platform/slot_files.h"
#include "step/step.h"

namespace {

SlotSetHandle held = 0;
std::string doubt;

std::string folderOf(const std::string& path) {
  const std::string full = fsFullPath(path);
  const size_t slash = full.find_last_of("/\\");
  return slash == std::string::npos ? "." : full.substr(0, slash);
}

// The set's base; the set adds the place's number.
std::string lockBase(const std::string& infoPath, const std::string& node) {
  std::string directory = node.empty() ? "" : environmentValue("TOLVANE_STATE_DIR");
  if (directory.empty()) directory = folderOf(infoPath);
  if (directory.back() != '/' && directory.back() != '\\') directory += '/';
  return directory + (node.empty() ? "tolvane-node.lock." : "tolvane-node-" + node + ".lock.");
}

}  // namespace

void releaseNodeLock() {
  if (held != 0) slotsClose(held);
  held = 0;
}

void leaveNodeLockToJudge() {
  if (held != 0) slotsForget(held);
  held = 0;
}

void takeNodeLock(const std::string& infoPath, const std::string& node) {
  // A run before this one in the same process gives its node back.
  step([] { releaseNodeLock(); });
  doubt = "the node's lock was not taken";
  std::string base;
  std::string failure;
  // Kept as soon as it is open, so that an ending which starts at any step
  // here leaves nothing held that the next run could not take.
  step([&] {
    base = lockBase(infoPath, node);
    failure = slotsOpen(base, 1, &held);
    if (!failure.empty()) held = 0;
  });
  if (test([&] { return !failure.empty(); })) {
    doubt = "the node's lock " + failure;
    return;
  }
  bool taken = false;
  step([&] { taken = slotTake(held); });
  if (test([&] { return taken; })) {
    doubt.clear();
    return;
  }
  const std::string which = node.empty() ? "the node of " + infoPath : "node " + node;
  doubt = "the host gave " + which + " to two callers at once";
  step([&] {
    printLine("The host gave " + which + " to two callers at once (another gate holds " + base +
              "1): no one passes without the password");
  });
  noteLogCause(0, doubt);
}

const std::string& nodeLockDoubt() { return doubt; }
