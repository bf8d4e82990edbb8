// Hash checks take turns across the nodes of a machine. A hashed password
// costs its memory (19 MiB at the cost tolvane-passwd writes) while an
// attempt is hashed, and the callers of many nodes may press Enter in the
// same second: at most TOLVANE_HASH_SLOTS checks (1 to 1024; by default as
// many as the processors the gate may run on, which is as many as run at
// full speed) run at once among the gates that share a state directory
// (TOLVANE_STATE_DIR, or else the configuration's own directory), through
// the slot files "tolvane-hash-slot.1" and on there. The others wait their
// turn step by step, so the run timer and carrier loss end a run that
// waits as they end any other. Whatever goes wrong with the slot files costs
// one console message and the limit for that check, never the run.
#pragma once

#include <string>
#include <vector>

#include "platform/slot_files.h"

// A turn held; given back when the check is done, or when the run ends
// while it is held (the scripted platform's exit unwinds through it).
struct HashTurn {
  SlotSetHandle set = 0;
  HashTurn() = default;
  HashTurn(const HashTurn&) = delete;
  HashTurn& operator=(const HashTurn&) = delete;
  ~HashTurn();
};

// The set of slot files the checks of a gate take turns through, as found
// before the sandbox (while every directory could still be listed); the run
// record keeps it for the checks. No files: no set was made ready.
struct HashSlots {
  std::string base;
  int count = 0;
  std::vector<std::string> paths() const;
};

// The slot files of the gate whose configuration is `configPath`, made now
// when missing, so that a run which may make no file by then finds them
// there.
HashSlots hashSlotsReady(const std::string& configPath);

// Waits for a turn in `slots` among the gates sharing them; returns once
// the check may run.
void takeHashTurn(HashTurn& turn, const HashSlots& slots);
// The check is done: the next gate waiting may run its own.
void giveBackHashTurn(HashTurn& turn);
