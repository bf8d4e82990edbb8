// The wait for a turn is a loop of steps: a try, a look at the caller's
// line (which is where carrier loss is found), and a wait of at most a
// tick for a slot to come free, never past the run timer's next expiry.
#include "run/hash_turn.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "line/serial.h"
#include "platform/clock.h"
#include "platform/filesys.h"
#include "platform/process.h"
#include "platform/slot_files.h"
#include "run/state_place.h"
#include "step/step.h"

namespace {

constexpr int kMaxSlots = 1024;
// How long one waiting step lasts at most: the carrier is looked at between
// them.
constexpr int64_t kWaitTicks = 1;

void message(const std::string& line) {
  step([&] { printLine(line); });
}

// "tolvane-hash-slot." in the state directory; the set adds the numbers.
std::string slotBase(const std::string& configPath) {
  std::string directory = stateDirectoryFromEnvironment();
  if (directory.empty()) directory = folderOf(fsFullPath(configPath));
  return directory + "tolvane-hash-slot.";
}

// TOLVANE_HASH_SLOTS, or the processors the gate may run on.
int slotCount() {
  const int processors = std::min(processorCount(), kMaxSlots);
  const std::string value = environmentValue("TOLVANE_HASH_SLOTS");
  if (value.empty()) return processors;
  int count = 0;
  bool number = value.size() <= 4;
  for (char c : value) {
    if (c < '0' || c > '9') number = false;
    if (number) count = count * 10 + (c - '0');
  }
  if (number && count >= 1 && count <= kMaxSlots) return count;
  message("TOLVANE_HASH_SLOTS is not a number from 1 to 1024: hash checks take turns in " +
          std::to_string(processors) + " slots");
  return processors;
}

// The set made ready before the sandbox, found while every directory could
// still be listed for its name.
struct ReadySlots {
  std::string configPath;
  std::string base;
  int count = 0;
} ready;

}  // namespace

std::vector<std::string> hashSlotFilesReady(const std::string& configPath) {
  ready = ReadySlots{};
  std::string base;
  int count = 0;
  step([&] {
    base = slotBase(configPath);
    count = slotCount();
  });
  ready = ReadySlots{configPath, base, count};
  // Opening makes them; what goes wrong here goes wrong again at the check,
  // which says so.
  step([&] {
    SlotSetHandle set = 0;
    if (slotsOpen(base, count, &set).empty()) slotsClose(set);
  });
  std::vector<std::string> paths;
  for (int slot = 1; slot <= count; ++slot) paths.push_back(base + std::to_string(slot));
  return paths;
}

HashTurn::~HashTurn() {
  if (set != 0) slotsClose(set);
}

void takeHashTurn(HashTurn& turn, const std::string& configPath) {
  std::string base;
  int count = 0;
  std::string failure;
  step([&] {
    if (ready.configPath == configPath && ready.count > 0) {
      base = ready.base;
      count = ready.count;
    } else {
      base = slotBase(configPath);
      count = slotCount();
    }
  });
  step([&] { failure = slotsOpen(base, count, &turn.set); });
  if (test([&] { return !failure.empty(); })) {
    turn.set = 0;
    message("No limit on hash checks: the slot file " + failure);
    return;
  }
  bool taken = false;
  step([&] { taken = slotTake(turn.set); });
  while (!test([&] { return taken; })) {
    step([] { inputWaiting(); });
    step([&] {
      taken = slotTakeWaiting(turn.set, std::min(timerDeadline(), clockTick() + kWaitTicks));
    });
  }
}

void giveBackHashTurn(HashTurn& turn) {
  step([&] {
    if (turn.set != 0) slotsClose(turn.set);
    turn.set = 0;
  });
}
