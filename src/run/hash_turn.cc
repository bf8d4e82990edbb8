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

}  // namespace

std::vector<std::string> HashSlots::paths() const {
  std::vector<std::string> all;
  for (int slot = 1; slot <= count; ++slot) all.push_back(base + std::to_string(slot));
  return all;
}

HashSlots hashSlotsReady(const std::string& configPath) {
  HashSlots slots;
  step([&] {
    slots.base = slotBase(configPath);
    slots.count = slotCount();
  });
  // Opening makes them; what goes wrong here goes wrong again at the check,
  // which says so.
  step([&] {
    SlotSetHandle set = 0;
    if (slotsOpen(slots.base, slots.count, &set).empty()) slotsClose(set);
  });
  return slots;
}

HashTurn::~HashTurn() {
  if (set != 0) slotsClose(set);
}

void takeHashTurn(HashTurn& turn, const HashSlots& slots) {
  if (test([&] { return slots.count == 0; })) {
    message("No limit on hash checks: no slot files were made ready");
    return;
  }
  std::string failure;
  step([&] { failure = slotsOpen(slots.base, slots.count, &turn.set); });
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
