// The lockout's state file is touched twice at most in a run, each time
// under its lock for one read and one rewrite: before the prompt (look, and
// count the run) and on access (clear). Messages go to the local console
// only, and none names more of the caller than the drop file's name or node.
// With the lockout asked for, a state file that cannot keep this run's
// count refuses the run: whoever could make the file unusable (hold its
// lock, plant a file of their own in its place) would otherwise turn the
// lockout off and guess without limit. The lockout on by default is not
// allowed to keep out a gate's every caller for a state folder the sysop
// never chose: it says why it is not counting and the run goes on.
#include "run/lockout.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/shown_text.h"
#include "base/text.h"
#include "caller/run_log.h"
#include "console/console.h"
#include "files/lockout_state.h"
#include "platform/clock.h"
#include "platform/filesys.h"
#include "platform/process.h"
#include "platform/state_file.h"
#include "run/state_place.h"
#include "step/step.h"

namespace {

void message(const std::string& line) {
  step([&] { printLine(line); });
}

uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// Where a corrupt file goes: beside it, named for the moment it was found,
// "GATE.CFG.lockout.corrupt-20231114T221320Z".
std::string asidePath(const std::string& path, int64_t now) {
  const int64_t days = now / 86400;
  const int64_t secondOfDay = now % 86400;
  // The civil date of a day count since 1970 (H. Hinnant's algorithm).
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, ".corrupt-%04lld%02lld%02lldT%02lld%02lld%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return path + stamp;
}

// One transaction on the state file: lock, read, `change` (which answers
// whether the state must be written back), write, unlock. Answers what went
// wrong, or "". A corrupt file is set aside and a new one started, and
// `setAside` names where it went.
// A record of codes started anew keeps every code that could have been
// taken before from being taken again.
template <typename Change>
std::string underLock(const std::string& path, bool codesRecord, std::string* setAside,
                      Change&& change) {
  StateFileHandle handle = 0;
  std::string failure = stateFileOpenLocked(path, &handle);
  if (!failure.empty()) return failure;
  std::string text;
  failure = stateFileRead(handle, kMaxLockoutFileBytes, &text);
  LockoutState state;
  if (failure.empty() && !parseLockoutState(text, &state)) {
    const std::string aside = asidePath(path, wallClockSeconds());
    failure = stateFileSetAside(&handle, path, aside);
    if (failure.empty()) {
      *setAside = aside;
    } else {
      failure = "is corrupt and " + failure;
    }
    state = LockoutState{};
    if (codesRecord) startCodesAfresh(state, wallClockSeconds());
  }
  if (failure.empty() && (change(state) || !setAside->empty()))
    failure = stateFileReplace(handle, formatLockoutState(state));
  stateFileClose(handle);
  return failure;
}

void reportSetAside(const std::string& path, const std::string& setAside, bool codesRecord) {
  if (codesRecord) {
    message("The record of one-time codes " + shownPath(path) + " was corrupt: set aside as " +
            shownPath(setAside) + ", and started afresh; codes shown before now are refused");
  } else {
    message("The lockout state file " + shownPath(path) + " was corrupt: set aside as " +
            shownPath(setAside) + ", and a new one started");
  }
}

// The run is refused at once: the console and the run's record say why.
bool refuse(const std::string& why) {
  message("Refused at once: " + why);
  noteLogLockout();
  noteLogCause(0, why);
  return true;
}

}  // namespace

std::string lockoutStatePath(const std::string& configPath) {
  const std::string full = fsFullPath(configPath);
  const std::string directory = stateDirectoryFromEnvironment();
  if (directory.empty()) return full + ".lockout";
  // One directory for many gates: the name says which configuration, and
  // the hash of its full path keeps two gates of the same name apart.
  const size_t slash = full.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(fnv1a(upperCased(full))));
  return directory + name + "-" + hash + ".lockout";
}

LockoutPlan settleLockout(const std::string& configPath, const std::string& user, bool keysInUse,
                          const std::string& codesRecord) {
  LockoutPlan plan;
  const std::string value = environmentValue("TOLVANE_LOCKOUT");
  const bool guardsCodes = !codesRecord.empty();
  const char* codesLimit = "; with one-time codes the limit is 5/15";
  LockoutLimit limit{kDefaultLockoutRefusals, kDefaultLockoutMinutes};
  std::string problem;
  if (upperCased(value) == "OFF") {
    // Codes are never left to a guesser for want of a limit.
    if (!guardsCodes) return plan;
    message(std::string("TOLVANE_LOCKOUT is off") + codesLimit);
  } else if (!value.empty() && !readLockoutLimit(value, &limit, &problem)) {
    limit = LockoutLimit{kDefaultLockoutRefusals, kDefaultLockoutMinutes};
    message("TOLVANE_LOCKOUT " + problem + (guardsCodes ? codesLimit : "; the limit is 5/15"));
  }
  if (user.empty()) {
    message("No lockout: no user name or node to count refusals by");
    return plan;
  }
  std::string path;
  step([&] { path = guardsCodes ? codesRecord : lockoutStatePath(configPath); });
  plan =
      LockoutPlan{true, !value.empty() || keysInUse || guardsCodes, guardsCodes, limit, user, path};
  // A transaction that changes nothing makes the file, and sets a corrupt
  // one aside; what else goes wrong here goes wrong again in the look,
  // which says so.
  std::string setAside;
  step([&] { underLock(path, guardsCodes, &setAside, [](LockoutState&) { return false; }); });
  if (test([&] { return !setAside.empty(); })) reportSetAside(path, setAside, plan.codesRecord);
  return plan;
}

bool lockoutRefusesAtOnce(LockoutPlan& plan, const std::string& userName) {
  plan.counted = false;
  if (test([&] { return !plan.on; })) return false;
  const std::string& path = plan.path;
  const std::string& user = plan.user;
  const LockoutLimit limit = plan.limit;
  bool locked = false;
  int64_t until = 0;
  std::string setAside;
  // A failure that the step itself could not even report is a failure too.
  std::string failure = "could not be looked at";
  step([&] {
    failure = underLock(path, plan.codesRecord, &setAside, [&](LockoutState& state) {
      const int64_t now = wallClockSeconds();
      const bool settled = settleTimes(state, limit, now);
      locked = lockedOut(state, user, limit, now, &until);
      if (locked) return settled;
      int64_t ignored = 0;
      recordRefusal(state, user, limit, now, &ignored);
      return true;
    });
  });
  if (test([&] { return !setAside.empty(); })) reportSetAside(path, setAside, plan.codesRecord);
  if (test([&] { return !failure.empty(); })) {
    const std::string why =
        (plan.codesRecord ? "the record of one-time codes " : "the lockout's state file ") +
        shownPath(path) + " " + failure;
    if (test([&] { return plan.failsClosed; })) return refuse(why);
    message("No lockout: " + why);
    noteLogCause(0, "no lockout: " + why);
    return false;
  }
  if (test([&] { return locked; })) {
    const bool byName = user.rfind("NAME ", 0) == 0 && !trimmed(userName, " ").empty();
    message((byName ? shownUserName(userName) : escapedText(shownLockoutUser(user), 64)) +
            " is locked out until " + localTimeText(until));
    noteLogLockout();
    return true;
  }
  plan.counted = true;
  return false;
}

void clearRefusals(LockoutPlan& plan) {
  if (!plan.counted) return;
  plan.counted = false;
  std::string setAside;
  std::string failure = "could not be looked at";
  step([&] {
    failure = underLock(plan.path, plan.codesRecord, &setAside, [&](LockoutState& state) {
      clearUser(state, plan.user);
      return true;
    });
  });
  if (test([&] { return !failure.empty(); }))
    message("The lockout count is not cleared: the state file " + shownPath(plan.path) + " " +
            failure);
}
