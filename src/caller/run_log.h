// The record of who tried the gate: one line when a run ends, to the place
// TOLVANE_LOG names (nothing when it is unset). The line holds the time, the
// node and the user's name as the door information file gives them, the
// outcome as a fixed word, the tries used, the exit status, how much of the
// sandbox held once the caller's line was open (none for a run that ended
// before), and for a run that could not start its error number and cause. It never holds the
// password, an attempt, or the caller's BBS password: nothing that could
// hold them is ever handed to it.
#pragma once

#include <cstdint>
#include <string>

#include "caller/run_outcome.h"
#include "platform/log_sink.h"

// The outcome as the log names it, one fixed word for each, so that a log
// scanner keys on the word ("refused" for a caller kept out).
const char* outcomeWord(RunOutcome outcome);
// The syslog priority the outcome is filed under.
LogWeight outcomeWeight(RunOutcome outcome);

struct RunLogEntry {
  WallTime time;
  std::string node;      // empty: the door information file names none
  std::string userName;  // as the file gives it
  RunOutcome outcome = RunOutcome::kRefused;
  int tries = 0;
  int status = 0;
  std::string sandbox;     // "full", "partial" or "none"; empty: the line never opened
  int startupError = 0;    // 0 unless the outcome is a start-up error
  std::string cause;       // why it could not run; empty when nothing to say
  bool lockedOut = false;  // refused at once: the user is locked out
};

// The line, without a line end. Values from the input files are quoted and
// cut short, and every byte outside printable ASCII (and the quote and the
// backslash) is written as an escape, so no file can add a line of its own
// or forge a field.
std::string runLogLine(const RunLogEntry& entry);

// What the run has learned for its line, gathered as it goes; reset at the
// start of every run.
void resetRunLog();
void noteLogCaller(const std::string& node, const std::string& userName);
void noteLogTries(int tries);
void noteLogCause(int startupError, const std::string& cause);
// How much of the sandbox held (sandboxWord).
void noteLogSandbox(const std::string& level);
// The run refuses a user locked out by earlier refusals.
void noteLogLockout();

// Writes the run's line, with the outcome's exit status, once a run: later
// calls do nothing. A line that
// cannot be written costs one console message and changes nothing else.
void writeRunLog(RunOutcome outcome);
