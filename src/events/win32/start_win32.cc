// The door's start on Windows: the process learns here, from the one room
// that knows both sides, how the console and the line are put back.
#include "console/speaker.h"
#include "console/win32/console_win32.h"
#include "events/start.h"
#include "line/win32/line_win32.h"
#include "platform/descriptors.h"
#include "platform/process.h"

namespace {

void putBack() {
  restoreLine();
  restoreConsole();
}

}  // namespace

void startPlatform() {
  // Before the door opens anything of its own.
  noteInheritedDescriptors();
  startProcess({.handOver = silenceSpeaker, .everything = putBack, .inFault = putBack},
               lineTakesStdio());
  startConsole();
}
