// The ways a run that got past its start-up ends. Messages go to the local
// console only. None of these returns.
#pragma once

// Wrong password on every try, or the run timer: a `remote` caller loses the
// line (DTR dropped twice).
[[noreturn]] void failureEnding(bool remote);
// The caller hung up.
[[noreturn]] void carrierLostEnding();
// Closes the caller's port, if one is open, then ends the program.
[[noreturn]] void endRun();

// The end of every run: closes every file, silences the speaker, puts back
// what the run changed in the system, exits with `status`.
[[noreturn]] void endProgram(int status = 0);

// 18 ticks a second; ends early on a local key (left unread) or on a timer
// expiry outside the timer's own handler.
void pause(int seconds);
