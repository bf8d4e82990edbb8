// The probe opens under its own file number and closes again at once; the
// error flag it reads is the trap's, so it also reports any error caught
// since the previous probe.
#include "files/file_probe.h"

#include <string>

#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/error_trap.h"
#include "step/step.h"

int16_t probe(const std::string& path) {
  installErrorTrap();
  step([&] { openForReading(path, kProbeFile); });
  if (test([] { return errorFlag() == 1; })) {
    clearErrorFlag();
    return 0;
  }
  step([] { closeFiles({kProbeFile}); });
  return 1;
}
