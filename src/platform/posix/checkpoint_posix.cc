// The checkpoint on POSIX: a recorded terminating signal ends the process
// here, and once no file is open what was gathered for the console and the
// line goes out, the console's first.
#include "platform/checkpoint.h"
#include "platform/posix/posix_platform.h"

bool platformCheckpoint() {
  actOnTerminatingSignal();
  if (outputGathering()) return true;
  flushConsole();
  return flushLine();
}
