// The scripted wait and checkpoint: a wait moves the clock to the next
// arrival or the deadline, whichever comes first.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "events/checkpoint.h"
#include "events/start.h"
#include "events/wait.h"
#include "platform/fake/fake_state.h"
#include "platform/slot_files.h"

namespace {

bool ready(int wakeOn) {
  const FakeState& state = fakeState();
  if ((wakeOn & kWakeOnKey) && !state.keys.empty()) return true;
  if ((wakeOn & kWakeOnLine) && state.record.portOpen && (!state.line.empty() || !state.carrier))
    return true;
  return false;
}

}  // namespace

void startPlatform() {}

// The scripted platform gathers nothing; a scripted signal ends the run
// here.
bool platformCheckpoint() {
  fakeDeliver();
  fakeActOnSignal();
  return true;
}

void waitForEvent(int64_t deadline, int wakeOn) {
  FakeState& state = fakeState();
  fakeDeliver();
  while (!ready(wakeOn) && state.tick < deadline) {
    if (state.script.empty()) {
      if (deadline == INT64_MAX) throw std::logic_error("the door waits for ever");
      state.tick = deadline;
    } else {
      state.tick = std::max(state.tick, std::min(deadline, state.script.front().tick));
    }
    fakeDeliver();
    fakeActOnSignal();
  }
}

// A slot that is not free at once is waited for as any wait goes by: to
// the deadline, or to the next scripted arrival first. The files are real.
bool slotTakeWaiting(SlotSetHandle set, int64_t deadline) {
  if (slotTake(set)) return true;
  fakeLog("slot-wait");
  waitForEvent(deadline, 0);
  return slotTake(set);
}
