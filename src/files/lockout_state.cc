// The lockout's rules over a plain list of users. A refusal counts within
// the window of M minutes that ends at it; the N-th starts a lockout of M
// minutes and the count begins again after it. Nothing in the file can make
// a lockout longer than the limit in force says, so a file written under a
// longer limit or a clock set wrong at the time locks nobody out for good.
#include "files/lockout_state.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "files/split_at.h"

namespace {

constexpr char kHeader[] = "TOLVANE lockout 1";
constexpr int kMaxRefusals = 100;
constexpr int kMaxMinutes = 10080;
// The longest user the file takes: "NAME ", the key, a space and the start
// of the name come to 62 bytes, a node to 69 at most.
constexpr size_t kMaxUserBytes = 64;
// How much of a name the file shows beside its key.
constexpr size_t kShownNameBytes = 40;
constexpr size_t kKeyDigits = 16;

// Digits only, at most 18 of them, so the value never overflows.
bool readNumber(const std::string& text, int64_t* value) {
  uint64_t number = 0;
  if (!parseDigits(text, 18, &number)) return false;
  *value = static_cast<int64_t>(number);
  return true;
}

// Control bytes cannot stand in the file's lines; they become "?".
std::string cleaned(const std::string& text, size_t limit) {
  std::string out = text.substr(0, limit);
  for (char& c : out) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
    c = upperCased(c);
  }
  return out;
}

bool validUser(const std::string& user) {
  if (user.empty() || user.size() > kMaxUserBytes + 5) return false;
  for (unsigned char c : user)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A code's record outlives any step by far; one a day past serves nothing.
constexpr int64_t kCodeRecordSeconds = 86400;
constexpr char kCodePrefix[] = "CODE ";

bool validCodeKey(const std::string& key) {
  if (key == "*") return true;
  if (key.size() != 32) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

UsedCodeEntry* findCode(LockoutState& state, const std::string& key) {
  for (UsedCodeEntry& entry : state.codes)
    if (entry.key == key) return &entry;
  return nullptr;
}

void pruneCodes(LockoutState& state, int64_t now) {
  std::erase_if(state.codes,
                [&](const UsedCodeEntry& entry) { return entry.from < now - kCodeRecordSeconds; });
  if (state.codes.size() > kMaxLockoutUsers) {
    std::stable_sort(
        state.codes.begin(), state.codes.end(),
        [](const UsedCodeEntry& a, const UsedCodeEntry& b) { return a.from > b.from; });
    state.codes.resize(kMaxLockoutUsers);
  }
}

int64_t windowSeconds(const LockoutLimit& limit) { return int64_t{limit.minutes} * 60; }

LockoutEntry* find(LockoutState& state, const std::string& user) {
  for (LockoutEntry& entry : state.entries)
    if (entry.user == user) return &entry;
  return nullptr;
}

// Refusals that still count at `now`.
void dropOldRefusals(LockoutEntry& entry, const LockoutLimit& limit, int64_t now) {
  const int64_t window = windowSeconds(limit);
  std::erase_if(entry.refusals, [&](int64_t at) { return now - at >= window; });
}

int64_t lastActivity(const LockoutEntry& entry) {
  int64_t last = entry.lockedUntil;
  for (int64_t at : entry.refusals) last = std::max(last, at);
  return last;
}

// Users with neither a lockout running nor a refusal that still counts are
// dropped; past the most users kept, those refused longest ago go too.
void prune(LockoutState& state, const LockoutLimit& limit, int64_t now) {
  for (LockoutEntry& entry : state.entries) {
    dropOldRefusals(entry, limit, now);
    if (entry.lockedUntil <= now) entry.lockedUntil = 0;
  }
  std::erase_if(state.entries, [](const LockoutEntry& entry) {
    return entry.lockedUntil == 0 && entry.refusals.empty();
  });
  if (state.entries.size() > kMaxLockoutUsers) {
    std::stable_sort(state.entries.begin(), state.entries.end(),
                     [](const LockoutEntry& a, const LockoutEntry& b) {
                       return lastActivity(a) > lastActivity(b);
                     });
    state.entries.resize(kMaxLockoutUsers);
  }
}

}  // namespace

bool readLockoutLimit(const std::string& value, LockoutLimit* limit, std::string* problem) {
  const std::vector<std::string> parts = splitAt(value, '/');
  int64_t refusals = 0;
  int64_t minutes = 0;
  if (parts.size() != 2 || !readNumber(parts[0], &refusals) || !readNumber(parts[1], &minutes)) {
    *problem = "is not N/M (refusals/minutes, for example 3/10)";
    return false;
  }
  if (refusals < 1 || refusals > kMaxRefusals) {
    *problem = "counts 1 to 100 refusals";
    return false;
  }
  if (minutes < 1 || minutes > kMaxMinutes) {
    *problem = "lasts 1 to 10080 minutes (a week)";
    return false;
  }
  limit->refusals = static_cast<int>(refusals);
  limit->minutes = static_cast<int>(minutes);
  return true;
}

std::string lockoutUser(const std::string& name, uint64_t nameKey, const std::string& node) {
  if (nameKey != 0) {
    char key[kKeyDigits + 1];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(nameKey));
    const std::string shown = cleaned(trimmed(name, " "), kShownNameBytes);
    return "NAME " + std::string(key) + (shown.empty() ? "" : " " + shown);
  }
  const std::string number = trimmed(node, " ");
  if (!number.empty()) return "NODE " + cleaned(number, kMaxUserBytes);
  return "";
}

std::string shownLockoutUser(const std::string& user) {
  if (user.rfind("NODE ", 0) == 0) return "Node " + user.substr(5);
  const size_t shownAt = 5 + kKeyDigits + 1;
  return user.size() > shownAt ? user.substr(shownAt) : "The caller";
}

bool settleTimes(LockoutState& state, const LockoutLimit& limit, int64_t now) {
  bool changed = false;
  const int64_t latestEnd = now + windowSeconds(limit);
  for (LockoutEntry& entry : state.entries) {
    if (entry.lockedUntil > latestEnd) {
      entry.lockedUntil = latestEnd;
      changed = true;
    }
    for (int64_t& at : entry.refusals) {
      if (at > now) {
        at = now;
        changed = true;
      }
    }
  }
  return changed;
}

bool parseLockoutState(const std::string& text, LockoutState* state) {
  LockoutState read;
  if (text.empty()) {
    *state = read;
    return true;
  }
  if (text.size() > kMaxLockoutFileBytes || text.back() != '\n') return false;
  std::vector<std::string> lines = splitAt(text.substr(0, text.size() - 1), '\n');
  if (lines[0] != kHeader) return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = splitAt(lines[i], '\t');
    if (fields.size() == 3 && fields[0].rfind(kCodePrefix, 0) == 0) {
      UsedCodeEntry code;
      code.key = fields[0].substr(sizeof kCodePrefix - 1);
      if (!validCodeKey(code.key) || findCode(read, code.key) != nullptr ||
          !readNumber(fields[1], &code.from) || !fields[2].empty())
        return false;
      read.codes.push_back(code);
      continue;
    }
    if (fields.size() != 3 || !validUser(fields[0]) || find(read, fields[0]) != nullptr)
      return false;
    LockoutEntry entry;
    entry.user = fields[0];
    if (!readNumber(fields[1], &entry.lockedUntil)) return false;
    if (!fields[2].empty()) {
      const std::vector<std::string> times = splitAt(fields[2], ',');
      if (times.size() > kMaxRefusals) return false;
      for (const std::string& at : times) {
        int64_t refusal = 0;
        if (!readNumber(at, &refusal)) return false;
        entry.refusals.push_back(refusal);
      }
    }
    read.entries.push_back(entry);
  }
  if (read.entries.size() > kMaxLockoutUsers || read.codes.size() > kMaxLockoutUsers) return false;
  *state = read;
  return true;
}

std::string formatLockoutState(const LockoutState& state) {
  std::string text = std::string(kHeader) + "\n";
  for (const LockoutEntry& entry : state.entries) {
    text += entry.user + "\t" + std::to_string(entry.lockedUntil) + "\t";
    for (size_t i = 0; i < entry.refusals.size(); ++i) {
      if (i > 0) text += ",";
      text += std::to_string(entry.refusals[i]);
    }
    text += "\n";
  }
  for (const UsedCodeEntry& code : state.codes)
    text += kCodePrefix + code.key + "\t" + std::to_string(code.from) + "\t\n";
  return text;
}

bool lockedOut(const LockoutState& state, const std::string& user, const LockoutLimit& limit,
               int64_t now, int64_t* until) {
  for (const LockoutEntry& entry : state.entries) {
    if (entry.user != user || entry.lockedUntil <= now) continue;
    *until = std::min(entry.lockedUntil, now + windowSeconds(limit));
    return true;
  }
  return false;
}

bool recordRefusal(LockoutState& state, const std::string& user, const LockoutLimit& limit,
                   int64_t now, int64_t* until) {
  prune(state, limit, now);
  LockoutEntry* entry = find(state, user);
  if (entry == nullptr) {
    state.entries.push_back(LockoutEntry{user, 0, {}});
    entry = &state.entries.back();
  }
  entry->refusals.push_back(now);
  if (static_cast<int>(entry->refusals.size()) >= limit.refusals) {
    entry->refusals.clear();
    entry->lockedUntil = now + windowSeconds(limit);
    *until = entry->lockedUntil;
    prune(state, limit, now);
    return true;
  }
  prune(state, limit, now);
  return false;
}

void clearUser(LockoutState& state, const std::string& user) {
  std::erase_if(state.entries, [&](const LockoutEntry& entry) { return entry.user == user; });
}

bool takeCode(LockoutState& state, const std::string& key, int64_t stepStart, int period,
              int64_t now) {
  pruneCodes(state, now);
  UsedCodeEntry* own = findCode(state, key);
  const UsedCodeEntry* since = findCode(state, "*");
  // A code is taken a step early at the earliest, so one whose step begins
  // more than a period after the record was started afresh cannot have been
  // taken before; at a period exactly, it could have been in that second.
  if (own != nullptr ? stepStart < own->from
                     : since != nullptr && stepStart - period <= since->from)
    return false;
  if (own == nullptr) {
    state.codes.push_back(UsedCodeEntry{key, 0});
    own = &state.codes.back();
  }
  own->from = stepStart + period;
  return true;
}

bool refusedForFreshStart(const LockoutState& state, const std::string& key, int64_t stepStart,
                          int period) {
  bool own = false;
  const UsedCodeEntry* since = nullptr;
  for (const UsedCodeEntry& entry : state.codes) {
    if (entry.key == key) own = true;
    if (entry.key == "*") since = &entry;
  }
  return !own && since != nullptr && stepStart - period <= since->from;
}

void startCodesAfresh(LockoutState& state, int64_t now) {
  state = LockoutState{};
  state.codes.push_back(UsedCodeEntry{"*", now});
}
