// The probe opens under its own file number and closes again at once; the
// error flag it reads is the trap's, so it also reports any error caught
// since the previous probe.
#include "files/file_probe.h"

#include <string>

#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/error_trap.h"
#include "step/step.h"

namespace {

bool causeKnown = false;
RunTimeError cause(0);
bool openFailed = false;
RunTimeError openError(0);

}  // namespace

int16_t probe(const std::string& path) {
  installErrorTrap();
  causeKnown = errorFlag() == 1;
  if (causeKnown) cause = firstCaughtError();
  openFailed = false;
  step([&] { openForReading(path, kProbeFile); });
  if (test([] { return errorFlag() == 1; })) {
    openFailed = !causeKnown;
    if (openFailed) openError = firstCaughtError();
    clearErrorFlag();
    return 0;
  }
  causeKnown = false;
  step([] { closeFiles({kProbeFile}); });
  return 1;
}

const RunTimeError* probeCause() { return causeKnown ? &cause : nullptr; }

const RunTimeError* probeOpenError() { return openFailed ? &openError : nullptr; }
