// One run of the door, from the moment the BBS starts it to its exit: a fixed
// sequence of stages over one run record. Every path ends through an ending
// that exits with the run's outcome (caller/run_outcome.h) as its status.
#pragma once

#include <cstdint>
#include <string>

#include "caller/screens.h"
#include "files/door_config.h"
#include "files/door_info.h"
#include "files/drop_file.h"
#include "files/keys_file.h"
#include "run/sandbox_entry.h"

struct DoorRun {
  std::string cfgName;                          // configuration file name as resolved
  std::string cfgPath;                          // ... and the file found by it
  DropFormat format = DropFormat::kSfdoorsDat;  // the door information file's host
  DoorConfig config;
  DoorInfo info;
  int16_t port = 0;  // the caller's COM port, 0 for a local run
  ScreenSet screenSet = 1;
  int16_t tryNumber = 0;
  // TOLVANE_KEYS: the keys file (empty when unset), and the caller's key
  // when it holds one.
  std::string keysPath;
  KeysFileRead keys;
  // What the judge made ready before the sandbox for the tries: the
  // lockout as settled, the record of codes, the hash checks' slots.
  JudgeReady judgeReady;
  int stage = 0;  // the stage in progress, for the fatal-error report
};

// The record of the run in progress, for the run's own stages only: the
// folders below take what they need as arguments.
DoorRun& doorRun();
// The stage in progress, for tests that act at a chosen stage.
int runStage();

// The program: runs the stages on `commandTail` (the arguments joined by
// single spaces). Never returns.
[[noreturn]] void run(const std::string& commandTail);

// An internal failure no trap catches: shows `what` and the stage, waits for
// a local key when the console is a terminal, and exits as a door that could
// not run.
[[noreturn]] void fatalError(const std::string& what);
