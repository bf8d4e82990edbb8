// How a run ended, as the host learns it from the door's exit status. Every
// way out names one of these and hands it to endProgram, the single exit;
// the ending that ends the run decides (an ending started inside another
// one, as the timer can start the failure ending during the carrier-loss
// ending, never returns to it). A terminating signal is not an outcome: the
// door puts everything back and dies of that signal.
#pragma once

enum class RunOutcome : int {
  kLetThrough = 0,    // the password matched, or the local or level pass
  kCouldNotRun = 1,   // the caller's line cannot be opened, or an internal error
  kRefused = 2,       // the failure ending: wrong tries, or the run timer
  kHungUp = 3,        // the carrier-loss ending: the caller went
  kStartupError = 4,  // a start-up error: a missing file, or one that could not be read
};
