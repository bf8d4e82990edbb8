// Guessing limited across runs: TOLVANE_LOCKOUT=N/M refuses a user at once
// for M minutes once that user has been refused N times within M minutes.
// The state is a small text file per gate, one line per user with refusals
// still in the window or a lockout still running:
//   "TOLVANE lockout 1" on the first line, then for each user
//   <user> TAB <locked until> TAB <refusal>,<refusal>,...
// times in seconds since 1970 (UTC). The one-time codes keep their record
// in a file of the same form (one for the keys, not one per gate), with
// lines of a kind of their own:
//   CODE <32 hex digits naming the key> TAB <from> TAB
//   CODE * TAB <since> TAB
// A key takes no code of a step that begins before its <from>; once the
// record had to be started afresh, a key with no line of its own takes no
// code that could have been taken before <since>. Whatever else the file
// holds is corrupt: the run sets the file aside and starts a new one. This
// file holds the rules only; where the file lies and how it is locked is the
// run's and the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LockoutLimit {
  int refusals = 0;  // N: 1 to 100
  int minutes = 0;   // M: 1 to 10080 (a week)
};

// Reads TOLVANE_LOCKOUT's value, "N/M". False, with what is wrong in
// `problem`, for anything else.
bool readLockoutLimit(const std::string& value, LockoutLimit* limit, std::string* problem);

// The user a count belongs to: for a name, "NAME", the key of the whole
// name (`nameKey`, files/name_key.h: however long, never cut) in 16 hex
// digits, and the name's start for whoever reads the file; else the node,
// "NODE 3"; empty when there is neither. Both spellings are users as the
// file's first version has them, so an older gate still reads the file.
std::string lockoutUser(const std::string& name, uint64_t nameKey, const std::string& node);
// The name or node a user stands for, as a message shows it: "JOHN CALLER",
// "Node 3".
std::string shownLockoutUser(const std::string& user);

struct LockoutEntry {
  std::string user;
  int64_t lockedUntil = 0;        // 0: not locked out
  std::vector<int64_t> refusals;  // oldest first, at most N - 1
};

struct UsedCodeEntry {
  std::string key;   // 32 hex digits, or "*" for the whole record
  int64_t from = 0;  // no code of a step that begins before this is taken
};

struct LockoutState {
  std::vector<LockoutEntry> entries;
  std::vector<UsedCodeEntry> codes;
};

// The most the file may hold; a longer one is corrupt.
constexpr size_t kMaxLockoutFileBytes = 4 << 20;
// The most users it keeps: past that, those refused longest ago go first.
constexpr size_t kMaxLockoutUsers = 4096;

// False when `text` is corrupt; an empty text is a fresh state.
bool parseLockoutState(const std::string& text, LockoutState* state);
std::string formatLockoutState(const LockoutState& state);

// Times a clock set ahead left in the file are taken back to what they
// could have been: a refusal later than `now` to now, a lockout that ends
// later than M minutes from now to then. True when any was, and the file
// is to be written back so: a lockout then ends at most M minutes after the
// first run that sees it.
bool settleTimes(LockoutState& state, const LockoutLimit& limit, int64_t now);
// True, with the end of the lockout, when `user` is locked out at `now`. A
// lockout never lasts longer than M minutes from now, whatever the file says.
bool lockedOut(const LockoutState& state, const std::string& user, const LockoutLimit& limit,
               int64_t now, int64_t* until);
// Counts a refusal of `user` at `now`; true, with the end of the lockout,
// when it is the N-th within M minutes and starts one. Users with nothing
// left in the window are dropped on the way.
bool recordRefusal(LockoutState& state, const std::string& user, const LockoutLimit& limit,
                   int64_t now, int64_t* until);
// An access: the user's count is gone.
void clearUser(LockoutState& state, const std::string& user);

// A code of the key named `key` (see keyRecordName), of the step of
// `period` seconds that begins at `stepStart`, is typed at `now`: true when
// it is taken, which closes its step and every earlier one to the key;
// false when the key has had a code of that step or a later one taken (or
// may have had, before the record was started afresh). Records a day past
// are dropped on the way.
bool takeCode(LockoutState& state, const std::string& key, int64_t stepStart, int period,
              int64_t now);
// True when takeCode refused, or would refuse, the code only because the
// record was started afresh too lately for it to be new (the key has no
// line of its own): no replay anyone can tell.
bool refusedForFreshStart(const LockoutState& state, const std::string& key, int64_t stepStart,
                          int period);
// The record could not be read and is started afresh at `now`: no code
// that any key may have had taken before is taken again.
void startCodesAfresh(LockoutState& state, int64_t now);
