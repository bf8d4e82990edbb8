// The two asynchronous conditions of a run, the run timer and carrier loss,
// and the check that acts on them before every step. Neither ever interrupts
// a step: each is recorded when it happens and acted on only at a check.
//  1. A check starts at most one handler; carrier loss is looked at first.
//  2. While a handler runs, its own condition is recorded but not acted on.
//  3. Nothing is acted on once the run has begun to end.
//  4. The timer is periodic and never switched off; handlers never return.
#pragma once

#include <cstdint>

using EventHandler = void (*)();

// Arms the periodic run timer (1 to 86400 seconds) from the current tick.
void armTimer(int seconds, EventHandler handler);
// Arms the carrier-loss handler and switches the event on.
void armCarrierLoss(EventHandler handler);
// Marks carrier loss pending; nothing while the event is off.
void signalCarrierLoss();
// Runs before every step: records a due timer expiry, then starts the handler
// of one pending condition, if any may be acted on now.
void checkPending();

// For an operation that can run long inside one step (a file read through a
// huge line or field): acts on a terminating signal at once, as the check
// before a step would, and answers true when the next check would start a
// handler (the run timer is due). The operation then gives up with a
// run-time error, the trap records it, and that next check ends the run.
bool stepOverdue();

// Records a timer expiry that is due by now; true while one is pending.
bool timerExpiryPending();
// The tick at which the timer next expires.
int64_t timerDeadline();
// True while the timer's own handler runs.
bool inTimerHandler();
// From here on no condition is acted on.
void beginEnding();

// Clears every condition and handler: the start of a run.
void resetStepEvents();

// Tests watch the steps go by: called at every check, with its count from 1,
// before anything pending is acted on.
using StepObserver = void (*)(long stepIndex);
void setStepObserver(StepObserver observer);
