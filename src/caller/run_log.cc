// The run's line is built here, the same on every platform; the platform
// only stamps the time and writes it where TOLVANE_LOG says.
#include "caller/run_log.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/log_sink.h"
#include "terminal/text.h"

namespace {

// Real names, node numbers and causes are far shorter; a hostile file's
// value is cut here so that the line stays one record syslog takes whole.
constexpr size_t kNameBytes = 64;
constexpr size_t kNodeBytes = 16;
constexpr size_t kCauseBytes = 240;

struct Gathered {
  std::string node;
  std::string userName;
  int tries = 0;
  std::string sandbox;
  int startupError = 0;
  std::string cause;
  bool lockedOut = false;
  bool written = false;
};

Gathered gathered;

std::string quoted(const std::string& value, size_t limit) {
  std::string out = "\"";
  const size_t kept = value.size() < limit ? value.size() : limit;
  for (size_t i = 0; i < kept; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (kept < value.size()) out += "...";
  return out + "\"";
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

std::string runLogLine(const RunLogEntry& entry) {
  std::string line = timeField(entry.time);
  line += " node=" + nodeField(entry.node);
  line += " user=" + quoted(entry.userName, kNameBytes);
  line += " outcome=";
  line += outcomeWord(entry.outcome);
  line += " tries=" + std::to_string(entry.tries);
  line += " status=" + std::to_string(entry.status);
  if (!entry.sandbox.empty()) line += " sandbox=" + entry.sandbox;
  if (entry.startupError != 0) line += " error=" + std::to_string(entry.startupError);
  if (!entry.cause.empty()) line += " cause=" + quoted(entry.cause, kCauseBytes);
  if (entry.lockedOut) line += " lockout=yes";
  return line;
}

void resetRunLog() { gathered = Gathered{}; }

void noteLogCaller(const std::string& node, const std::string& userName) {
  gathered.node = node;
  gathered.userName = userName;
}

void noteLogTries(int tries) { gathered.tries = tries; }

void noteLogCause(int startupError, const std::string& cause) {
  gathered.startupError = startupError;
  gathered.cause = cause;
}

void noteLogSandbox(const std::string& level) { gathered.sandbox = level; }

void noteLogLockout() { gathered.lockedOut = true; }

void writeRunLog(RunOutcome outcome) {
  if (gathered.written) return;
  gathered.written = true;
  RunLogEntry entry;
  entry.time = wallClockNow();
  entry.node = gathered.node;
  entry.userName = gathered.userName;
  entry.outcome = outcome;
  entry.tries = gathered.tries;
  entry.sandbox = gathered.sandbox;
  entry.lockedOut = gathered.lockedOut && outcome == RunOutcome::kRefused;
  entry.status = static_cast<int>(outcome);
  if (outcome == RunOutcome::kStartupError) entry.startupError = gathered.startupError;
  if (outcome == RunOutcome::kStartupError || outcome == RunOutcome::kCouldNotRun)
    entry.cause = gathered.cause;
  std::string reason;
  if (!logRunLine(runLogLine(entry), outcomeWeight(outcome), &reason))
    printLine("Cannot write the run log: " + reason);
}
