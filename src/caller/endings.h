// The ways a run that got past its start-up ends. Messages go to the local
// console only. None of these returns; each ends in endProgram with the
// run's outcome.
#pragma once

#include <cstdint>

#include "caller/run_outcome.h"

// Wrong password on every try, or the run timer: the caller is refused. A
// remote caller (`port` not 0) loses the line, DTR dropped twice; a line the
// run has not opened yet is opened for that, and one that cannot be opened
// ends the run as a door that could not run. Where the host names its node
// directory in SBBSNODE, the hang-up also leaves "hangup.now" there.
[[noreturn]] void failureEnding(int16_t port);
// The caller hung up.
[[noreturn]] void carrierLostEnding();
// Closes the caller's port, if one is open, then ends the program.
[[noreturn]] void endRun(RunOutcome outcome);

// The end of every run: writes the run's record (caller/run_log.h), closes
// every file, silences the speaker, puts back what the run changed in the
// system, exits with the status of `outcome`.
[[noreturn]] void endProgram(RunOutcome outcome);

// 18 ticks a second; ends early when a local key goes down during it (left
// unread; a key already waiting when it began does not count), though not
// before `leastTicks` have passed, or on a timer expiry outside the timer's
// own handler.
void pause(int seconds, int64_t leastTicks = 0);
// The fewest ticks a key leaves of a drop of DTR: wherever in its tick a
// pause begins, 11 ticks last at least 10 tick periods, 0.55 s. A modem
// must see DTR low for its detection time (a Hayes modem's S25 is 50 ms by
// default, and may be set longer) before it hangs up.
constexpr int64_t kLeastDropTicks = 11;
