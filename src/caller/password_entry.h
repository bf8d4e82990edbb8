// One masked password attempt, typed on either side. Every accepted
// character is echoed as the whole mask on both sides; backspace, a limit of
// 20 characters and upper-casing apply. Type-ahead is discarded. Enter is
// CR or LF, and a CR LF or LF CR pair is one Enter: a terminal, a relay in
// line mode and a client that sends both all end an attempt once.
#pragma once

#include <cstddef>
#include <string>

// The most characters an attempt takes; tolvane-passwd holds a password it
// hashes to the same limit, since no caller could type a longer one.
constexpr size_t kMaxAttemptChars = 20;

// The attempt, when Enter is pressed on either side; every accepted
// character is echoed as `mask`.
std::string readAttempt(const std::string& mask);
// Forgets the half of an Enter pair still awaited: the start of a run.
void resetPasswordEntry();
// Erases a rejected attempt from both screens, by characters typed.
void eraseAttempt(const std::string& entry);
// Overwrites the attempt being typed, if one is: for an ending that starts
// in the middle of readAttempt and never returns to it.
void wipeAttemptInProgress();
