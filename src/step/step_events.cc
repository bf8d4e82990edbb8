// The run timer and carrier loss, recorded when they happen and acted on only
// at the check before a step. Handlers are started as subroutines of the
// step that was about to begin; they end the run, so they never come back.
#include "step/step_events.h"

#include <cstdlib>

#include "base/ticks.h"
#include "events/checkpoint.h"
#include "line/serial.h"
#include "platform/clock.h"

namespace {

struct Condition {
  bool armed = false;
  bool pending = false;
  bool handling = false;  // its handler is running
  EventHandler handler = nullptr;
};

Condition timer;
Condition carrier;
int64_t timerPeriod = 0;
int64_t nextExpiry = 0;
bool ending = false;
long stepCount = 0;
StepObserver observer = nullptr;

[[noreturn]] void startHandler(Condition& condition) {
  condition.pending = false;
  condition.handling = true;
  condition.handler();
  // A handler that came back would let the interrupted step run on after an
  // ending was decided; that must never happen to a gate.
  std::abort();
}

bool mayAct(const Condition& condition) {
  return condition.armed && condition.pending && !condition.handling;
}

// A line that went while gathered bytes went out to it is carrier loss, for
// this very check to act on, as it would act on a send's own; so is one the
// serial link signalled since the last check.
void checkpoint() {
  if (!platformCheckpoint() && gatheredSendLossSignals()) signalCarrierLoss();
  if (takeCarrierLossSignal()) signalCarrierLoss();
}

}  // namespace

void armTimer(int seconds, EventHandler handler) {
  if (seconds < 1 || seconds > 86400) return;
  timer.armed = true;
  timer.handler = handler;
  timerPeriod = secondsToTicks(seconds);
  nextExpiry = clockTick() + timerPeriod;
  setSendDeadline(nextExpiry);
}

void armCarrierLoss(EventHandler handler) {
  carrier.armed = true;
  carrier.handler = handler;
}

void signalCarrierLoss() {
  if (carrier.armed) carrier.pending = true;
}

bool timerExpiryPending() {
  if (timer.armed) {
    int64_t now = clockTick();
    if (now >= nextExpiry) {
      // Periodic: the next period starts at the expiry, and expiries missed
      // while nobody looked collapse into the one pending.
      timer.pending = true;
      while (nextExpiry <= now) nextExpiry += timerPeriod;
      setSendDeadline(nextExpiry);
    }
  }
  return timer.pending;
}

int64_t timerDeadline() { return timer.armed ? nextExpiry : INT64_MAX; }

bool inTimerHandler() { return timer.handling; }

void beginEnding() { ending = true; }

void checkPending() {
  checkpoint();
  ++stepCount;
  if (observer) observer(stepCount);
  timerExpiryPending();
  if (ending) return;
  // Carrier first: a caller who has gone needs no failure message; if the
  // timer is pending too, the carrier handler's own first check starts it.
  if (mayAct(carrier)) startHandler(carrier);
  if (mayAct(timer)) startHandler(timer);
}

bool stepOverdue() {
  checkpoint();
  timerExpiryPending();
  return !ending && (mayAct(carrier) || mayAct(timer));
}

void resetStepEvents() {
  timer = Condition{};
  carrier = Condition{};
  timerPeriod = 0;
  nextExpiry = 0;
  ending = false;
  stepCount = 0;
  setSendDeadline(INT64_MAX);
  takeCarrierLossSignal();
}

void setStepObserver(StepObserver stepObserver) { observer = stepObserver; }
