// The door's start on POSIX: the process learns here, from the one room
// that knows both sides, how the console and the line are put back.
#include "console/posix/console_posix.h"
#include "console/speaker.h"
#include "events/start.h"
#include "line/posix/line_posix.h"
#include "platform/descriptors.h"
#include "platform/line_process.h"
#include "platform/posix/posix_platform.h"
#include "platform/process.h"

namespace {

void handOver() {
  flushConsole();
  silenceSpeaker();
}

// A judge that ends before its wait for the line's process (a fault, an
// uncaught error) first has that process put the caller's line back.
void putBack() {
  endLineProcessFirst();
  restoreLine();
  restoreConsole();
}

void putBackInFault() {
  endLineProcessFirst();
  restoreLineModes();
  restoreConsole();
}

}  // namespace

void startPlatform() {
  // Before the door opens anything of its own.
  noteInheritedDescriptors();
  startProcess({.handOver = handOver, .everything = putBack, .inFault = putBackInFault},
               lineTakesStdio());
  setConsoleFlush(flushConsole);
  startConsole();
}
