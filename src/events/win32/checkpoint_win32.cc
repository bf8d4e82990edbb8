// The checkpoint on Windows: a recorded Ctrl-C, Ctrl-Break or closing of
// the console ends the process here. The Win32 console and line gather no
// output for the checkpoint to hand over, so it never finds the line gone.
#include "console/win32/console_win32.h"
#include "events/checkpoint.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

bool platformCheckpoint() {
  actOnBreak();
  return true;
}
