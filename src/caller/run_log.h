// The record of who tried the gate: one line when a run ends, to the place
// TOLVANE_LOG names (nothing when it is unset). The line holds the time, the
// outcome as a fixed word, the exit status, the node, the tries used, how
// much of the sandbox held once the caller's line was open (no word for a
// run that ended before), for a run that could not start its error number,
// and then the values a file gave: the user's name and the cause the run
// noted (why it could not start or run, why a pass was not taken, why the
// lockout refused). It never holds the password, an attempt, or the
// caller's BBS password: nothing that could hold them is ever handed to it.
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
  // The whole name's key (files/name_key.h) when `userName` is only its
  // start, so that two long names alike in their start are told apart; 0
  // otherwise.
  uint64_t userKey = 0;
  RunOutcome outcome = RunOutcome::kRefused;
  int tries = 0;
  int status = 0;
  std::string sandbox;     // "full", "partial" or "none"; empty: the line never opened
  int startupError = 0;    // 0 unless the outcome is a start-up error
  std::string cause;       // what the run noted; empty when nothing to say
  bool lockedOut = false;  // refused at once: the user is locked out
  bool replayed = false;   // a one-time code already taken was typed again
  // The caller's line as the run chose it ("COM1 = /dev/ttyS0 (default)");
  // empty for a local run or one that ended before it chose.
  std::string line;
  // Set for a run a terminating signal ended before its outcome was
  // decided: the line says "killed" and the signal in place of the outcome
  // and the status, which such a run has none of.
  std::string killedBy;
};

// The line, without a line end. The fixed fields come first; values from
// the input files are quoted and cut short, and every byte outside printable
// ASCII, the quote and the backslash among them, is written \xNN, so no
// value holds a quote and no file can add a line of its own or forge a
// field.
std::string runLogLine(const RunLogEntry& entry);

// What the run has learned for its line, gathered as it goes; reset at the
// start of every run.
void resetRunLog();
// `userKey` is the key of the whole name (DoorInfo::userNameKey).
void noteLogCaller(const std::string& node, const std::string& userName, uint64_t userKey = 0);
void noteLogTries(int tries);
void noteLogCause(int startupError, const std::string& cause);
// How much of the sandbox held (sandboxWord).
void noteLogSandbox(const std::string& level);
// The run refuses a user locked out by earlier refusals.
void noteLogLockout();
// The caller's line as the run chose it.
void noteLogLine(const std::string& line);
// A one-time code that had been taken already was typed: someone may be
// reading the line.
void noteLogReplay();

// Writes the run's line, with the outcome's exit status, once a run: later
// calls do nothing. Each ending calls it as soon as its outcome is decided,
// before anything slow (a screen, the hang-up), so that a signal that ends
// the door on the way out cannot lose the line. A line that cannot be
// written costs one console message and changes nothing else.
void writeRunLog(RunOutcome outcome);
// A terminating signal ends the run: unless the line has been written, it
// is written now as "killed" by `signalName` ("HUP"). Nothing is said on the
// console of a line that cannot be written: the door is dying.
void writeKilledRunLog(const char* signalName);
