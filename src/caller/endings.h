// The ways a run that got past its start-up ends. Messages go to the local
// console only. None of these returns.
#pragma once

// Wrong password on every try, or the run timer: a remote caller loses the
// line (DTR dropped twice).
[[noreturn]] void failureEnding();
// The caller hung up.
[[noreturn]] void carrierLostEnding();
// Closes the port of a remote run, then ends the program.
[[noreturn]] void endRun();

// 18 ticks a second; ends early on a local key (left unread) or on a timer
// expiry outside the timer's own handler.
void pause(int seconds);
