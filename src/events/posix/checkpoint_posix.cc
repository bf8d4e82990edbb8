// The checkpoint on POSIX: a recorded terminating signal ends the process
// here, and once no file is open what was gathered for the console and the
// line goes out, the console's first.
#include "console/posix/console_posix.h"
#include "events/checkpoint.h"
#include "line/posix/line_posix.h"
#include "platform/posix/posix_platform.h"

bool platformCheckpoint() {
  actOnTerminatingSignal();
  if (outputGathering()) return true;
  flushConsole();
  return flushLine();
}
