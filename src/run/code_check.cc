// A code is checked against the clock first, which needs no file; only a
// code that is right for the window is looked up in the record, in one step
// under the record's lock, so that two nodes typing the same code at the
// same moment cannot both have it taken.
#include "run/code_check.h"

#include <cstdint>
#include <string>

#include "base/shown_text.h"
#include "base/text.h"
#include "caller/run_log.h"
#include "console/console.h"
#include "files/lockout_state.h"
#include "files/one_time_code.h"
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

enum class Taking { kTaken, kUsedAlready, kStartedAfresh, kRefusedSinceAfresh, kFailed };

// Looks the code of `step` up and takes it, under the record's lock; for
// kFailed, `failure` says why.
Taking takeUnderLock(const std::string& path, const std::string& keyName, int64_t stepStart,
                     int period, int64_t now, std::string* failure) {
  StateFileHandle handle = 0;
  *failure = stateFileOpenLocked(path, &handle);
  if (!failure->empty()) return Taking::kFailed;
  std::string text;
  Taking taking = Taking::kFailed;
  *failure = stateFileRead(handle, kMaxLockoutFileBytes, &text);
  if (failure->empty()) {
    LockoutState state;
    if (!parseLockoutState(text, &state)) {
      startCodesAfresh(state, now);
      taking = Taking::kStartedAfresh;
      takeCode(state, keyName, stepStart, period, now);
    } else {
      taking = takeCode(state, keyName, stepStart, period, now) ? Taking::kTaken
               : refusedForFreshStart(state, keyName, stepStart, period)
                   ? Taking::kRefusedSinceAfresh
                   : Taking::kUsedAlready;
    }
    if (taking != Taking::kUsedAlready && taking != Taking::kRefusedSinceAfresh)
      *failure = stateFileReplace(handle, formatLockoutState(state));
    if (!failure->empty()) taking = Taking::kFailed;
  }
  stateFileClose(handle);
  return taking;
}

}  // namespace

std::string usedCodesFileReady(const OneTimeKey& key, const std::string& keysPath) {
  std::string readyPath;
  std::string name;
  std::string failure;
  bool named = false;
  step([&] { named = keyRecordName(key, &name, &failure); });
  if (test([&] { return !named; })) return "";
  const std::string file = "code-" + name + ".used";
  const std::string machine = machineStateDirectory();
  std::string problem = "could not be looked at";
  step([&] { problem = stateDirectoryProblem(machine); });
  if (test([&] { return problem.empty(); })) {
    readyPath = machine + file;
  } else {
    std::string keysFolder;
    step([&] { keysFolder = folderOf(fsFullPath(keysPath)); });
    readyPath = keysFolder + file;
    const std::string said =
        "The record of one-time codes is kept beside the keys file, not shared with gates "
        "elsewhere: " +
        shownPath(machine.substr(0, machine.size() - 1)) + ": " + problem;
    message(said);
    // The record's causes begin in small letters, as the console's lines
    // do not.
    noteLogCause(0, "t" + said.substr(1));
  }
  // Opening makes it; what goes wrong here goes wrong again at the try,
  // which refuses the code for it.
  step([&] {
    StateFileHandle handle = 0;
    if (stateFileOpenLocked(readyPath, &handle).empty()) stateFileClose(handle);
  });
  return readyPath;
}

bool codeAccepted(const OneTimeKey& key, const std::string& record, const std::string& attempt,
                  const std::string& userName) {
  CodeMatch match;
  std::string keyName;
  std::string failure;
  int64_t now = 0;
  step([&] {
    now = wallClockSeconds();
    if (matchCode(key, attempt, now, &match, &failure) && match.matched)
      keyRecordName(key, &keyName, &failure);
  });
  if (test([&] { return !failure.empty(); })) {
    message("Cannot check the one-time code: " + failure);
    return false;
  }
  if (test([&] { return !match.matched; })) return false;

  const std::string& path = record;
  if (test([&] { return path.empty(); })) {
    message("One-time code refused: the record of codes taken could not be named");
    return false;
  }
  Taking taking = Taking::kFailed;
  step([&] {
    taking = takeUnderLock(path, keyName, match.step * key.period, key.period, now, &failure);
  });
  switch (taking) {
    case Taking::kTaken:
      return true;
    case Taking::kUsedAlready:
      noteLogReplay();
      message("Code replayed for " + shownUserName(userName) + ": someone may be reading the line");
      return false;
    case Taking::kStartedAfresh:
      message("The state file " + shownPath(path) +
              " of one-time codes was corrupt and is started afresh; codes shown before now are "
              "refused");
      return false;
    case Taking::kRefusedSinceAfresh:
      message("One-time code refused: the record " + shownPath(path) +
              " was started afresh since it could have been shown");
      return false;
    case Taking::kFailed:
      break;
  }
  message("One-time code refused: the state file " + shownPath(path) + " " + failure);
  return false;
}
