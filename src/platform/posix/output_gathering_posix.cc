// The rule for gathered output on POSIX (posix_platform.h): the console and
// the line gather while a file of the door's is open for reading. The file
// system tells this file each open and close, so the rule lives in one place
// and the file system keeps to files.
#include "platform/posix/posix_platform.h"

namespace {

int filesOpen = 0;
void (*consoleFlush)() = nullptr;

}  // namespace

void noteFileOpened() { ++filesOpen; }

void noteFileClosed() {
  if (filesOpen > 0) --filesOpen;
}

bool outputGathering() { return filesOpen > 0; }

void setConsoleFlush(void (*flush)()) { consoleFlush = flush; }

void flushConsoleFirst() {
  if (consoleFlush != nullptr) consoleFlush();
}
