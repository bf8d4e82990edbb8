// The checkpoint on Windows: a recorded Ctrl-C, Ctrl-Break or closing of
// the console ends the process here. The Win32 console and line gather no
// output for the checkpoint to hand over, so it never finds the line gone.
#include "platform/checkpoint.h"
#include "platform/win32/win32_platform.h"

bool platformCheckpoint() {
  actOnBreak();
  return true;
}
