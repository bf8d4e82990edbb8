// The run's side of the split (judge/judge.h, platform/line_process.h):
// once everything is read and the passes are decided, and before the
// caller's line opens, the run becomes the judge and the line's process.
// The line's process goes on through the run's stages without line 4 or
// any key's secret, and asks the judge the three questions below; where
// the run stays one process, it asks its own judgement the same way.
#pragma once

#include <string>

#include "platform/sandbox.h"
#include "run/door_run.h"

struct SplitFacts {
  std::string configPath;   // the configuration as found
  std::string lockoutUser;  // the lockout's user (lockoutUser) the judge counts
};

// Splits `run`: the judge never returns from here; the line's process and
// a run that stays one process return. A split that fails ends the run as
// a door that could not run.
void splitTheRun(DoorRun& run, const SplitFacts& facts);

// The line is open: the files the sandbox of a run that is one process
// must leave it (none for the line's process, whose judge keeps its own).
SandboxFiles judgeLineOpen();
// The prompt is due: true when the lockout refuses the run at once (and
// when no judge answers).
bool judgeRefusesAtOnce();
// Try `tryNumber`'s attempt: true when the judge accepted it.
bool judgeAccepts(int tryNumber, const std::string& attempt);
