// How a run ends once it is past its start-up. The endings keep the step
// checks between their own steps, so a timer expiry or a lost carrier can
// still start another ending part-way through one; endRun is the point after
// which nothing is acted on any more.
#include "caller/endings.h"

#include <algorithm>
#include <string>

#include "files/text_record_reader.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "platform/ticks.h"
#include "step/serial.h"
#include "step/step.h"

namespace {

void message(const std::string& line) {
  step([&] { printLine(line); });
}

}  // namespace

void pause(int seconds) {
  step([&] {
    const int64_t end = clockTick() + wholeSecondTicks(seconds);
    // The timer cuts a pause short except inside its own handler, where a
    // further expiry is only recorded.
    const bool timerEnds = !inTimerHandler();
    for (;;) {
      if (clockTick() >= end || keyWaiting()) return;
      if (timerEnds && timerExpiryPending()) return;
      waitForEvent(timerEnds ? std::min(end, timerDeadline()) : end, kWakeOnKey);
    }
  });
}

void failureEnding(bool remote) {
  if (test([&] { return remote; })) {
    message("");
    message("");
    message("Password Incorrect, Dropping Carrier");
    message("");
    // Two drops of DTR, a second each: a modem hangs up on the first, and the
    // second catches one that was slow to let go. DTR is left raised for the
    // BBS's next caller.
    step([] { setDtr(0); });
    pause(1);
    step([] { setDtr(1); });
    pause(1);
    step([] { setDtr(0); });
    pause(1);
    step([] { setDtr(1); });
    endRun();
  }
  message("");
  message("");
  message("Local Password Incorrect, Exiting");
  message("");
  endRun();
}

void carrierLostEnding() {
  message("");
  message("");
  message("Carrier Dropped");
  endRun();
}

void endRun() {
  // Calling the end is a step of its own: a condition pending now is still
  // acted on; from the next line on, nothing is.
  checkPending();
  beginEnding();
  step([] { closePort(); });
  endProgram();
}

void endProgram(int status) {
  checkPending();
  beginEnding();
  closeAllFiles();
  silenceSpeaker();
  exitProcess(status);
}
