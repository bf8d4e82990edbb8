// The run's line is built here, the same on every platform; the platform
// only stamps the time and writes it where TOLVANE_LOG says.
#include "caller/run_log.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/shown_text.h"
#include "base/text.h"
#include "console/console.h"
#include "files/name_key.h"
#include "platform/log_sink.h"

namespace {

// Real names, node numbers and causes are far shorter; a hostile file's
// value is cut here so that the line stays one record syslog takes whole.
constexpr size_t kNameBytes = 64;
constexpr size_t kNodeBytes = 16;
constexpr size_t kCauseBytes = 240;

struct Gathered {
  std::string node;
  std::string userName;
  uint64_t userKey = 0;
  int tries = 0;
  std::string sandbox;
  int startupError = 0;
  std::string cause;
  bool lockedOut = false;
  std::string line;
  bool replayed = false;
  bool written = false;
};

Gathered gathered;

std::string quoted(const std::string& value, size_t limit) {
  return "\"" + escapedText(value, limit) + "\"";
}

// A node number as it stands; anything else quoted like a name.
std::string nodeField(const std::string& node) {
  if (node.empty()) return "-";
  if (node.size() <= kNodeBytes && allDigits(node)) return node;
  return quoted(node, kNodeBytes);
}

std::string timeField(const WallTime& t) {
  const int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+',
                offset / 60 % 100, offset % 60);
  return text;
}

}  // namespace

const char* outcomeWord(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kLetThrough:
      return "let-through";
    case RunOutcome::kCouldNotRun:
      return "could-not-run";
    case RunOutcome::kRefused:
      return "refused";
    case RunOutcome::kHungUp:
      return "hung-up";
    case RunOutcome::kStartupError:
      return "startup-error";
  }
  return "unknown";
}

LogWeight outcomeWeight(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kRefused:
      return LogWeight::kNotice;
    case RunOutcome::kCouldNotRun:
    case RunOutcome::kStartupError:
      return LogWeight::kError;
    default:
      return LogWeight::kInfo;
  }
}

// The fixed fields first: a scanner that reads the outcome, the status or
// the node finds them where they are whatever the free text behind says.
std::string runLogLine(const RunLogEntry& entry) {
  std::string line = timeField(entry.time);
  line += " outcome=";
  line += entry.killedBy.empty() ? outcomeWord(entry.outcome) : "killed";
  if (entry.killedBy.empty()) {
    line += " status=" + std::to_string(entry.status);
  } else {
    line += " signal=" + entry.killedBy;
  }
  line += " node=" + nodeField(entry.node);
  line += " tries=" + std::to_string(entry.tries);
  if (!entry.sandbox.empty()) line += " sandbox=" + entry.sandbox;
  if (entry.startupError != 0) line += " error=" + std::to_string(entry.startupError);
  if (entry.lockedOut) line += " lockout=yes";
  if (entry.replayed) line += " replayed=yes";
  line += " user=" + quoted(entry.userName, kNameBytes);
  if (entry.userKey != 0) {
    char key[32];
    std::snprintf(key, sizeof key, " user-key=%016llx",
                  static_cast<unsigned long long>(entry.userKey));
    line += key;
  }
  if (!entry.line.empty()) line += " line=" + quoted(entry.line, kCauseBytes);
  if (!entry.cause.empty()) line += " cause=" + quoted(entry.cause, kCauseBytes);
  return line;
}

void resetRunLog() { gathered = Gathered{}; }

void noteLogCaller(const std::string& node, const std::string& userName, uint64_t userKey) {
  gathered.node = node;
  gathered.userName = userName;
  // The name shown is the whole name unless its key says otherwise.
  gathered.userKey = userKey != 0 && nameKeyOf(userName) != userKey ? userKey : 0;
}

void noteLogTries(int tries) { gathered.tries = tries; }

void noteLogCause(int startupError, const std::string& cause) {
  gathered.startupError = startupError;
  gathered.cause = cause;
}

void noteLogSandbox(const std::string& level) { gathered.sandbox = level; }

void noteLogLockout() { gathered.lockedOut = true; }

void noteLogReplay() { gathered.replayed = true; }

void noteLogLine(const std::string& line) { gathered.line = line; }

namespace {

RunLogEntry gatheredEntry(RunOutcome outcome) {
  RunLogEntry entry;
  entry.time = wallClockNow();
  entry.node = gathered.node;
  entry.userName = gathered.userName;
  entry.userKey = gathered.userKey;
  entry.outcome = outcome;
  entry.tries = gathered.tries;
  entry.sandbox = gathered.sandbox;
  entry.line = gathered.line;
  entry.lockedOut = gathered.lockedOut && outcome == RunOutcome::kRefused;
  entry.replayed = gathered.replayed;
  entry.status = static_cast<int>(outcome);
  if (outcome == RunOutcome::kStartupError) entry.startupError = gathered.startupError;
  entry.cause = gathered.cause;
  return entry;
}

}  // namespace

void writeRunLog(RunOutcome outcome) {
  if (gathered.written) return;
  gathered.written = true;
  const RunLogEntry entry = gatheredEntry(outcome);
  std::string reason;
  if (!logRunLine(runLogLine(entry), outcomeWeight(outcome), &reason))
    printLine("Cannot write the run log: " + reason);
}

void writeKilledRunLog(const char* signalName) {
  if (gathered.written) return;
  gathered.written = true;
  RunLogEntry entry = gatheredEntry(RunOutcome::kRefused);
  entry.lockedOut = false;
  entry.killedBy = signalName;
  std::string ignored;
  logRunLine(runLogLine(entry), LogWeight::kNotice, &ignored);
}
