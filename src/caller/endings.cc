// How a run ends once it is past its start-up. The endings keep the step
// checks between their own steps, so a timer expiry or a lost carrier can
// still start another ending part-way through one; endRun is the point after
// which nothing is acted on any more.
#include "caller/endings.h"

#include <algorithm>
#include <string>

#include "base/shown_text.h"
#include "base/ticks.h"
#include "caller/run_log.h"
#include "console/console.h"
#include "console/speaker.h"
#include "events/wait.h"
#include "files/text_record_reader.h"
#include "line/serial.h"
#include "platform/clock.h"
#include "platform/filesys.h"
#include "platform/process.h"
#include "step/run_time_error.h"
#include "step/step.h"

namespace {

void message(const std::string& line) {
  step([&] { printLine(line); });
}

// A host that runs the door on a line the door cannot drop (its own pty on
// standard input and output, a socket it relays) names its node directory in
// SBBSNODE and hangs its caller up when the door leaves this file there. A
// refused caller must not stay on a line that leads on into the protected
// door.
void leaveHangUpFile() {
  std::string path;
  step([&] {
    path = environmentValue("SBBSNODE");
    if (path.empty()) return;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    path += "hangup.now";
  });
  if (test([&] { return path.empty(); })) return;
  int answer = 0;
  std::string why;
  step([&] { answer = fsCreateEmpty(path, &why); });
  if (test([&] { return answer != 0; })) {
    message("Cannot create " + shownPath(path) + ": " +
            (why.empty() ? RunTimeError(static_cast<int16_t>(answer)).message() : why));
  }
}

void hangUp(int16_t port) {
  leaveHangUpFile();
  // The run timer can refuse a caller before the run has opened the line
  // (a disk that stalls at start-up): the line is opened now, or the drop
  // would reach nothing and the caller stay on.
  bool open = true;
  step([&] {
    if (!portIsOpen()) open = openPort(port);
  });
  if (test([&] { return !open; })) {
    message("Cannot open the caller's line: " + portOpenError());
    noteLogCause(0, portOpenError());
    endProgram(RunOutcome::kCouldNotRun);
  }
  // Decided: the caller is refused, whatever comes during the drops (a
  // host that ends the door once its line closes, the timer, which only
  // starts this ending again).
  step([] { writeRunLog(RunOutcome::kRefused); });
  // Two drops of DTR, a second each: a modem hangs up on the first, and the
  // second catches one that was slow to let go. DTR is left raised for the
  // BBS's next caller. The operator's key may end a pause early, but never
  // a drop before a modem can have seen it.
  step([] { setDtr(0); });
  pause(1, kLeastDropTicks);
  step([] { setDtr(1); });
  pause(1);
  step([] { setDtr(0); });
  pause(1, kLeastDropTicks);
  step([] { setDtr(1); });
}

}  // namespace

void pause(int seconds, int64_t leastTicks) {
  step([&] {
    const int64_t start = clockTick();
    const int64_t end = start + wholeSecondTicks(seconds);
    const int64_t least = start + leastTicks;
    // The timer cuts a pause short except inside its own handler, where a
    // further expiry is only recorded.
    const bool timerEnds = !inTimerHandler();
    // Only a key that goes down during this pause ends it. The key that cut
    // the previous pause short is still waiting, and would otherwise cut
    // every later pause to nothing, the second drop of DTR with them.
    const size_t keysBefore = keysWaiting();
    for (;;) {
      const bool keyDown = keysWaiting() > keysBefore;
      if (clockTick() >= end || (keyDown && clockTick() >= least)) return;
      if (timerEnds && timerExpiryPending()) return;
      int64_t until = timerEnds ? std::min(end, timerDeadline()) : end;
      // A key that went down before the least is waited out without
      // looking at the keyboard again. A wait for a key would return at
      // once while one waits: with keys waiting, the keyboard is looked at
      // every tick instead.
      if (keyDown) {
        until = std::min(until, least);
      } else if (keysBefore > 0) {
        until = std::min(until, clockTick() + 1);
      }
      waitForEvent(until, keysBefore == 0 && !keyDown ? kWakeOnKey : 0);
    }
  });
}

void failureEnding(int16_t port) {
  // With the line open (or none to open) nothing can change this ending's
  // outcome any more: the record is written before the messages and the
  // hang-up, which a host may cut short with a signal.
  bool decided = true;
  step([&] { decided = port == 0 || portIsOpen(); });
  if (test([&] { return decided; })) step([] { writeRunLog(RunOutcome::kRefused); });
  if (test([&] { return port != 0; })) {
    message("");
    message("");
    message("Password Incorrect, Dropping Carrier");
    message("");
    hangUp(port);
    endRun(RunOutcome::kRefused);
  }
  message("");
  message("");
  message("Local Password Incorrect, Exiting");
  message("");
  endRun(RunOutcome::kRefused);
}

void carrierLostEnding() {
  message("");
  message("");
  message("Carrier Dropped");
  // The caller has gone; a socket the host relays is shut down both ways,
  // so that a host holding its own copy cannot carry the caller on.
  step([] { shutDownLine(); });
  endRun(RunOutcome::kHungUp);
}

void endRun(RunOutcome outcome) {
  // Calling the end is a step of its own: a condition pending now is still
  // acted on; from the next line on, nothing is.
  checkPending();
  beginEnding();
  // The record first: closing the line may wait for what it still sends.
  writeRunLog(outcome);
  step([] { closePort(); });
  endProgram(outcome);
}

void endProgram(RunOutcome outcome) {
  checkPending();
  beginEnding();
  writeRunLog(outcome);
  closeAllFiles();
  silenceSpeaker();
  exitProcess(static_cast<int>(outcome));
}
