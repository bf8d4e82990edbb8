#include "files/lockout_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files/name_key.h"

namespace {

std::string hex(uint64_t key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
  return text;
}

struct LimitCase {
  const char* value;
  bool read;
  int refusals;
  int minutes;
};

// Each row: TOLVANE_LOCKOUT set to this is, or is not, a limit.
const LimitCase kLimitCases[] = {
    {"3/10", true, 3, 10},
    {"1/1", true, 1, 1},
    {"100/10080", true, 100, 10080},
    {"", false, 0, 0},
    {"3", false, 0, 0},
    {"3/", false, 0, 0},
    {"/10", false, 0, 0},
    {"3/10/2", false, 0, 0},
    {" 3/10", false, 0, 0},
    {"3/10 ", false, 0, 0},
    {"-3/10", false, 0, 0},
    {"3.5/10", false, 0, 0},
    {"0/10", false, 0, 0},
    {"101/10", false, 0, 0},
    {"3/0", false, 0, 0},
    {"3/10081", false, 0, 0},
    {"99999999999999999999/1", false, 0, 0},
};

TEST(LockoutLimit, TheValueIsNRefusalsWithinMMinutes) {
  for (const LimitCase& row : kLimitCases) {
    LockoutLimit limit;
    std::string problem;
    EXPECT_EQ(readLockoutLimit(row.value, &limit, &problem), row.read) << row.value;
    if (row.read) {
      EXPECT_EQ(limit.refusals, row.refusals) << row.value;
      EXPECT_EQ(limit.minutes, row.minutes) << row.value;
    } else {
      EXPECT_FALSE(problem.empty()) << row.value;
    }
  }
}

TEST(LockoutUser, TheKeyOfTheWholeNameOrElseTheNode) {
  const uint64_t key = nameKeyOf("John Caller");
  EXPECT_EQ(lockoutUser("John Caller", key, "3"), "NAME " + hex(key) + " JOHN CALLER");
  EXPECT_EQ(lockoutUser("  JOHN CALLER ", nameKeyOf("  JOHN CALLER "), ""),
            "NAME " + hex(key) + " JOHN CALLER")
      << "the same user in any case, blanks around aside";
  EXPECT_EQ(lockoutUser("", 0, "3"), "NODE 3");
  EXPECT_EQ(lockoutUser("   ", 0, " 12 "), "NODE 12");
  EXPECT_EQ(lockoutUser("", 0, ""), "");
  EXPECT_EQ(lockoutUser("A\tB\r\nC", 1, ""), "NAME 0000000000000001 A?B??C")
      << "no control byte reaches the file";
  // Two long names alike in all but their last byte are two users, and
  // the file still takes each.
  const std::string a = std::string(500, 'x') + "A";
  const std::string b = std::string(500, 'x') + "B";
  EXPECT_NE(lockoutUser(a, nameKeyOf(a), ""), lockoutUser(b, nameKeyOf(b), ""));
  LockoutState state;
  int64_t until = 0;
  recordRefusal(state, lockoutUser(a, nameKeyOf(a), ""), {3, 10}, 1700000000, &until);
  LockoutState read;
  EXPECT_TRUE(parseLockoutState(formatLockoutState(state), &read));
  EXPECT_EQ(shownLockoutUser(lockoutUser("John Caller", key, "")), "JOHN CALLER");
  EXPECT_EQ(shownLockoutUser(lockoutUser("", 0, "3")), "Node 3");
}

constexpr int64_t kStart = 1700000000;
constexpr int64_t kMinute = 60;
const LockoutLimit kThreeInTen{3, 10};

struct Event {
  int64_t minute;    // after kStart
  char what;         // 'R' a refusal, 'C' an access, '?' a look
  bool lockedAfter;  // whether the user is locked out then
};

struct Sequence {
  const char* sentence;
  std::vector<Event> events;
};

// Each row: with 3/10, these refusals and accesses of one user leave the
// user locked out, or not, at each step.
const Sequence kSequences[] = {
    {"three refusals at once lock the user out for ten minutes",
     {{0, 'R', false},
      {0, 'R', false},
      {1, 'R', true},
      {5, '?', true},
      {10, '?', true},
      {11, '?', false}}},
    {"the count starts again after a lockout",
     {{0, 'R', false},
      {0, 'R', false},
      {0, 'R', true},
      {10, 'R', false},
      {10, 'R', false},
      {10, 'R', true}}},
    {"refusals older than ten minutes no longer count",
     {{0, 'R', false}, {9, 'R', false}, {11, 'R', false}, {12, 'R', true}, {22, '?', false}}},
    {"an access clears the count",
     {{0, 'R', false},
      {1, 'R', false},
      {2, 'C', false},
      {3, 'R', false},
      {4, 'R', false},
      {5, 'R', true}}},
};

TEST(LockoutState, RefusalsWithinTheWindowLockTheUserOut) {
  for (const Sequence& row : kSequences) {
    LockoutState state;
    for (const Event& event : row.events) {
      const int64_t now = kStart + event.minute * kMinute;
      int64_t until = 0;
      if (event.what == 'R') recordRefusal(state, "NAME JOHN", kThreeInTen, now, &until);
      if (event.what == 'C') clearUser(state, "NAME JOHN");
      // Through the file each time, as the runs see it.
      LockoutState read;
      ASSERT_TRUE(parseLockoutState(formatLockoutState(state), &read)) << row.sentence;
      state = read;
      EXPECT_EQ(lockedOut(state, "NAME JOHN", kThreeInTen, now, &until), event.lockedAfter)
          << row.sentence << ", minute " << event.minute;
      EXPECT_FALSE(lockedOut(state, "NAME JANE", kThreeInTen, now, &until)) << row.sentence;
    }
  }
}

TEST(LockoutState, TheRefusalThatLocksSaysUntilWhen) {
  LockoutState state;
  int64_t until = 0;
  EXPECT_FALSE(recordRefusal(state, "NODE 1", {2, 5}, kStart, &until));
  EXPECT_TRUE(recordRefusal(state, "NODE 1", {2, 5}, kStart + 30, &until));
  EXPECT_EQ(until, kStart + 30 + 5 * kMinute);
  int64_t shown = 0;
  ASSERT_TRUE(lockedOut(state, "NODE 1", {2, 5}, kStart + 60, &shown));
  EXPECT_EQ(shown, until);
  // A shorter limit in force now, or a clock that was set ahead when the
  // lockout began: never more than M minutes from now.
  ASSERT_TRUE(lockedOut(state, "NODE 1", {2, 1}, kStart + 60, &shown));
  EXPECT_EQ(shown, kStart + 60 + kMinute);
}

// A clock that was set ahead left times in the future: each is taken back
// to what it could be now, so a lockout ends at most M minutes after the
// first look that sees it, and the look says it changed the file.
TEST(LockoutState, TimesBeyondNowAreTakenBackToNow) {
  LockoutState state;
  state.entries.push_back({"NAME FUTURE", kStart + 3650 * 86400, {kStart + 86400}});
  state.entries.push_back({"NAME SOON", kStart + 5 * kMinute, {kStart - kMinute}});
  EXPECT_TRUE(settleTimes(state, {3, 10}, kStart));
  EXPECT_EQ(state.entries[0].lockedUntil, kStart + 10 * kMinute);
  EXPECT_EQ(state.entries[0].refusals, std::vector<int64_t>{kStart});
  EXPECT_EQ(state.entries[1].lockedUntil, kStart + 5 * kMinute) << "a lockout within M stays";
  EXPECT_EQ(state.entries[1].refusals, std::vector<int64_t>{kStart - kMinute});
  EXPECT_FALSE(settleTimes(state, {3, 10}, kStart)) << "nothing more to take back";
  int64_t until = 0;
  EXPECT_TRUE(lockedOut(state, "NAME FUTURE", {3, 10}, kStart + 10 * kMinute - 1, &until));
  EXPECT_FALSE(lockedOut(state, "NAME FUTURE", {3, 10}, kStart + 10 * kMinute, &until));
}

TEST(LockoutState, OnlyUsersWithSomethingStillCountingAreKept) {
  LockoutState state;
  int64_t until = 0;
  for (int user = 0; user < 50; ++user)
    recordRefusal(state, "NODE " + std::to_string(user), kThreeInTen, kStart, &until);
  EXPECT_EQ(state.entries.size(), 50u);
  recordRefusal(state, "NAME LATE", kThreeInTen, kStart + 10 * kMinute, &until);
  ASSERT_EQ(state.entries.size(), 1u) << "the others' refusals are out of the window";
  EXPECT_EQ(state.entries[0].user, "NAME LATE");

  LockoutState crowded;
  for (size_t user = 0; user <= kMaxLockoutUsers; ++user)
    recordRefusal(crowded, "NODE " + std::to_string(user), kThreeInTen,
                  kStart + static_cast<int64_t>(user % 500), &until);
  EXPECT_EQ(crowded.entries.size(), kMaxLockoutUsers);
}

struct TextCase {
  const char* sentence;
  std::string text;
  bool read;
};

// Each row: a state file holding this reads, or is corrupt.
const TextCase kTextCases[] = {
    {"an empty file is a fresh state", "", true},
    {"the header alone", "TOLVANE lockout 1\n", true},
    {"a user locked out", "TOLVANE lockout 1\nNAME JOHN\t1700000600\t\n", true},
    {"a user with refusals", "TOLVANE lockout 1\nNODE 3\t0\t1700000000,1700000060\n", true},
    {"no header", "NAME JOHN\t0\t1700000000\n", false},
    {"another header", "TOLVANE lockout 2\n", false},
    {"a line cut short", "TOLVANE lockout 1\nNAME JOHN\t0", false},
    {"a missing field", "TOLVANE lockout 1\nNAME JOHN\t0\n", false},
    {"a field too many", "TOLVANE lockout 1\nNAME JOHN\t0\t\t\n", false},
    {"a time that is not a number", "TOLVANE lockout 1\nNAME JOHN\tsoon\t\n", false},
    {"a negative time", "TOLVANE lockout 1\nNAME JOHN\t-5\t\n", false},
    {"an enormous time", "TOLVANE lockout 1\nNAME JOHN\t9999999999999999999999\t\n", false},
    {"an empty refusal in the list", "TOLVANE lockout 1\nNAME JOHN\t0\t1,,2\n", false},
    {"an empty user", "TOLVANE lockout 1\n\t0\t1\n", false},
    {"a user twice", "TOLVANE lockout 1\nNODE 1\t0\t1\nNODE 1\t0\t2\n", false},
    {"a blank line", "TOLVANE lockout 1\n\n", false},
    {"CR LF line ends", "TOLVANE lockout 1\r\n", false},
    {"binary junk", std::string("\x00\xff\x1a\n", 4), false},
    {"a one-time code's record beside a user",
     "TOLVANE lockout 1\nNAME JOHN\t0\t1\nCODE 0123456789abcdef0123456789abcdef\t1700000030\t\n",
     true},
    {"the record started afresh", "TOLVANE lockout 1\nCODE *\t1700000000\t\n", true},
    {"a code's record with refusals",
     "TOLVANE lockout 1\nCODE 0123456789abcdef0123456789abcdef\t1700000030\t5\n", false},
    {"a code's record named in capitals",
     "TOLVANE lockout 1\nCODE 0123456789ABCDEF0123456789ABCDEF\t1700000030\t\n", false},
    {"a code's record with a short name", "TOLVANE lockout 1\nCODE 0123\t1700000030\t\n", false},
    {"a key recorded twice",
     "TOLVANE lockout 1\nCODE 0123456789abcdef0123456789abcdef\t1\t\n"
     "CODE 0123456789abcdef0123456789abcdef\t2\t\n",
     false},
};

TEST(LockoutState, ACorruptFileIsTold) {
  for (const TextCase& row : kTextCases) {
    LockoutState state;
    state.entries.push_back({"NAME BEFORE", 0, {1}});
    EXPECT_EQ(parseLockoutState(row.text, &state), row.read) << row.sentence;
    if (row.read) {
      EXPECT_EQ(formatLockoutState(state), row.text.empty() ? "TOLVANE lockout 1\n" : row.text)
          << row.sentence;
    }
  }
  EXPECT_FALSE(parseLockoutState(std::string(kMaxLockoutFileBytes + 1, '\n'), nullptr));
}

const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210";

// Each code of a key is taken once, and no code of an earlier step after
// it; another key has a record of its own.
TEST(UsedCodes, ACodeIsTakenOnceAndNoEarlierOneAfterIt) {
  struct Try {
    const char* sentence;
    std::string key;
    int64_t stepStart;
    bool taken;
  };
  const Try tries[] = {
      {"the first code of a key", kKey, kStart, true},
      {"the same code again", kKey, kStart, false},
      {"the code of the step before", kKey, kStart - 30, false},
      {"another key's code of the same step", kOtherKey, kStart, true},
      {"the next step's code", kKey, kStart + 30, true},
      {"the step before that, typed later", kKey, kStart, false},
  };
  LockoutState state;
  for (const Try& row : tries) {
    LockoutState read;
    ASSERT_TRUE(parseLockoutState(formatLockoutState(state), &read));
    state = read;
    EXPECT_EQ(takeCode(state, row.key, row.stepStart, 30, kStart + 10), row.taken) << row.sentence;
  }
}

TEST(UsedCodes, AfterAFreshStartNoCodeThatCouldHaveBeenTakenBeforeIs) {
  LockoutState state;
  ASSERT_TRUE(takeCode(state, kKey, kStart - 30, 30, kStart));
  startCodesAfresh(state, kStart);
  EXPECT_EQ(formatLockoutState(state), "TOLVANE lockout 1\nCODE *\t1700000000\t\n");
  // A code of a step that begins within a period of the fresh start could
  // have been typed a step early, before the record was lost; one of a step
  // that begins later could not.
  EXPECT_FALSE(takeCode(state, kOtherKey, kStart, 30, kStart));
  EXPECT_FALSE(takeCode(state, kOtherKey, kStart + 30, 30, kStart + 29));
  EXPECT_TRUE(takeCode(state, kOtherKey, kStart + 31, 30, kStart + 31));
  EXPECT_FALSE(takeCode(state, kOtherKey, kStart + 31, 30, kStart + 32)) << "and only once";
}

TEST(UsedCodes, RecordsADayPastAreDropped) {
  LockoutState state;
  ASSERT_TRUE(takeCode(state, kKey, kStart, 30, kStart));
  ASSERT_TRUE(takeCode(state, kOtherKey, kStart + 86400, 30, kStart + 86400));
  ASSERT_EQ(state.codes.size(), 2u);
  ASSERT_TRUE(takeCode(state, kOtherKey, kStart + 86400 + 60, 30, kStart + 86400 + 60));
  ASSERT_EQ(state.codes.size(), 1u);
  EXPECT_EQ(state.codes[0].key, kOtherKey);
}

}  // namespace
