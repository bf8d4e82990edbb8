// The lockout's state file is touched twice at most in a run, each time
// under its lock for one read and one rewrite: before the prompt (look, and
// count the run) and on access (clear). Messages go to the local console
// only, and none names more of the caller than the drop file's name or node.
#include "run/lockout.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/lockout_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/filesys.h"
#include "platform/process.h"
#include "platform/state_file.h"
#include "step/step.h"
#include "terminal/text.h"

namespace {

// What the look before the prompt found for the rest of the run.
struct RunLockout {
  bool counted = false;  // this run's refusal is in the file
  std::string path;
  std::string user;
  LockoutLimit limit;
} current;

// The state file made ready for the look before the sandbox, found while
// every directory could still be listed for its name.
struct ReadyStateFile {
  std::string configPath;
  std::string user;
  std::string path;
} ready;

void message(const std::string& line) {
  step([&] { printLine(line); });
}

// "JOHN CALLER" for a name, "Node 3" for a node.
std::string shownUser(const std::string& user) {
  if (user.rfind("NODE ", 0) == 0) return "Node " + user.substr(5);
  return user.substr(5);
}

uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// One transaction on the state file: lock, read, `change` (which answers
// whether the state must be written back), write, unlock. Answers what went
// wrong, or "". A corrupt file is started afresh, and `corrupt` says so.
template <typename Change>
std::string underLock(const std::string& path, bool* corrupt, Change&& change) {
  StateFileHandle handle = 0;
  std::string failure = stateFileOpenLocked(path, &handle);
  if (!failure.empty()) return failure;
  std::string text;
  failure = stateFileRead(handle, kMaxLockoutFileBytes, &text);
  LockoutState state;
  if (failure.empty()) {
    *corrupt = !parseLockoutState(text, &state);
    if (change(state) || *corrupt) failure = stateFileReplace(handle, formatLockoutState(state));
  }
  stateFileClose(handle);
  return failure;
}

}  // namespace

std::string lockoutStatePath(const std::string& configPath) {
  const std::string full = fsFullPath(configPath);
  const std::string dir = environmentValue("TOLVANE_STATE_DIR");
  if (dir.empty()) return full + ".lockout";
  // One directory for many gates: the name says which configuration, and
  // the hash of its full path keeps two gates of the same name apart.
  const size_t slash = full.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(fnv1a(upperCased(full))));
  std::string directory = dir;
  if (directory.back() != '/' && directory.back() != '\\') directory += '/';
  return directory + name + "-" + hash + ".lockout";
}

std::string lockoutStateFileReady(const std::string& configPath, const std::string& user) {
  const std::string value = environmentValue("TOLVANE_LOCKOUT");
  LockoutLimit limit;
  std::string problem;
  if (value.empty() || user.empty() || !readLockoutLimit(value, &limit, &problem)) return "";
  const std::string path = lockoutStatePath(configPath);
  ready = ReadyStateFile{configPath, user, path};
  // Opening makes it; what goes wrong here goes wrong again in the look,
  // which says so.
  step([&] {
    StateFileHandle handle = 0;
    if (stateFileOpenLocked(path, &handle).empty()) stateFileClose(handle);
  });
  return path;
}

bool lockoutRefusesAtOnce(const std::string& configPath, const std::string& user) {
  current = RunLockout{};
  const ReadyStateFile made = ready;
  ready = ReadyStateFile{};
  const std::string value = environmentValue("TOLVANE_LOCKOUT");
  if (value.empty()) return false;
  LockoutLimit limit;
  std::string problem;
  if (!readLockoutLimit(value, &limit, &problem)) {
    message("No lockout: TOLVANE_LOCKOUT " + problem);
    return false;
  }
  if (user.empty()) {
    message("No lockout: no user name or node to count refusals by");
    return false;
  }
  const bool madeReady = !made.path.empty() && made.configPath == configPath && made.user == user;
  const std::string path = madeReady ? made.path : lockoutStatePath(configPath);
  bool locked = false;
  bool corrupt = false;
  int64_t until = 0;
  std::string failure;
  step([&] {
    failure = underLock(path, &corrupt, [&](LockoutState& state) {
      const int64_t now = wallClockSeconds();
      locked = lockedOut(state, user, limit, now, &until);
      if (locked) return false;
      int64_t ignored = 0;
      recordRefusal(state, user, limit, now, &ignored);
      return true;
    });
  });
  if (test([&] { return !failure.empty(); })) {
    message("No lockout: the state file " + path + " " + failure);
    return false;
  }
  if (test([&] { return corrupt; }))
    message("The lockout state file " + path + " was corrupt and is started afresh");
  if (test([&] { return locked; })) {
    message(shownUser(user) + " is locked out until " + localTimeText(until));
    return true;
  }
  current = RunLockout{true, path, user, limit};
  return false;
}

void clearRefusals() {
  if (!current.counted) return;
  current.counted = false;
  bool corrupt = false;
  std::string failure;
  step([&] {
    failure = underLock(current.path, &corrupt, [&](LockoutState& state) {
      clearUser(state, current.user);
      return true;
    });
  });
  if (test([&] { return !failure.empty(); }))
    message("The lockout count is not cleared: the state file " + current.path + " " + failure);
}
