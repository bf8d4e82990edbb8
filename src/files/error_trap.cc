// The run-wide error trap. It is installed by the first probe and never
// removed; from then on a failing file operation costs only the step it was
// in. The probe reads the flag the trap leaves, which is how a short input
// file shows up as a missing file further on.
#include "files/error_trap.h"

#include <string>

#include "files/text_record_reader.h"
#include "run/door_run.h"
#include "run/step.h"

namespace {

bool installed = false;
int16_t flag = 0;
constexpr int kProbeFile = 5;

}  // namespace

int16_t errorFlag() { return flag; }

void trapError(const RunTimeError& error) {
  // Before the first probe nothing the door does can raise; an error here
  // would be the door's own fault, and no trap catches it.
  if (!installed) fatalError(error.message());
  flag = 1;
}

int16_t probe(const std::string& path) {
  installed = true;
  step([&] { openForReading(path, kProbeFile); });
  if (test([] { return flag == 1; })) {
    flag = 0;
    return 0;
  }
  step([] { closeFiles({kProbeFile}); });
  return 1;
}

void resetErrorTrap() {
  installed = false;
  flag = 0;
}
