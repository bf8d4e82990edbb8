// The entry point: the door run on the arguments joined by single spaces,
// unless the command line is the one word "--help" or "--version", which
// is answered on standard output before anything of a run starts.
#include <cstdio>
#include <exception>
#include <string>

#include "events/start.h"
#include "platform/process.h"
#include "run/command_line.h"
#include "run/door_run.h"
#include "run/startup_errors.h"

int main(int argc, char** argv) {
  switch (programRequest(argc, argv)) {
    case ProgramRequest::kHelp:
      return std::fputs(helpText().c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case ProgramRequest::kVersion:
      return std::printf("%s\n", kBannerLine) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case ProgramRequest::kRunGate:
      break;
  }
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  startPlatform();
  try {
    run(tail);
  } catch (const std::exception& failure) {
    fatalError(failure.what());
  }
}
