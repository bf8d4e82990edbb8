// One masked password attempt, typed on either side. Every accepted
// character is echoed as the whole mask on both sides; backspace, a limit of
// 20 characters and upper-casing apply. Type-ahead is discarded: what the
// caller sent before the prompt (or the erase of a wrong try) began to go
// out, never what came after, however soon. Enter is CR or LF, and a CR LF
// or LF CR pair is one Enter: a terminal, a relay in line mode and a client
// that sends both all end an attempt once.
#pragma once

#include <cstddef>
#include <string>

// The most characters an attempt takes; tolvane-passwd holds a password it
// hashes to the same limit, since no caller could type a longer one.
constexpr size_t kMaxAttemptChars = 20;

// Drops what the caller has sent so far: called just before the prompt's
// first byte goes out. A caller who answers the moment the prompt arrives
// has answered it, and keeps that answer.
void dropTypeAhead();
// The attempt, when Enter is pressed on either side; every accepted
// character is echoed as `mask`. It takes what arrived since the last
// dropTypeAhead or eraseAttempt.
std::string readAttempt(const std::string& mask);
// Forgets the half of an Enter pair still awaited: the start of a run.
void resetPasswordEntry();
// Erases a rejected attempt from both screens, by characters typed,
// first dropping what the caller sent before the erase goes out.
void eraseAttempt(const std::string& entry);
// Overwrites the attempt being typed, if one is: for an ending that starts
// in the middle of readAttempt and never returns to it.
void wipeAttemptInProgress();
