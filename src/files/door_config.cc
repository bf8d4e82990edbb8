// The configuration is read in two batches because the door information file
// is read in between; file 1 stays open across it.
#include "files/door_config.h"

#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

void readConfigStart(DoorConfig& config) {
  step([&] {
    config.infoPath = readLine(kConfigFile);
    const LinesSeen seen = linesSeen(kConfigFile);
    if (seen.controlLine == 1) config.infoPathClean = static_cast<size_t>(seen.controlAt);
  });
  step([&] { config.askThreshold = readLongField(kConfigFile); });
  step([&] { config.localAsk = readStringField(kConfigFile); });
}

void readConfigRest(DoorConfig& config) {
  step([&] { config.password = readLine(kConfigFile); });
  step([&] {
    config.passwordForm =
        readPasswordForm(config.password, &config.passwordHash, &config.passwordProblem);
  });
  // A count of tries too large to hold is still caught as the read's error,
  // and is noted here as well, so that the gate can say what the line holds.
  step([&] {
    std::string written;
    try {
      config.tries = readIntegerField(kConfigFile, nullptr, &written);
    } catch (const RunTimeError& error) {
      if (error.number == kOverflow) {
        config.triesWritten = written;
        config.triesLine = error.line;
      }
      throw;
    }
  });
  step([&] { config.mask = readStringField(kConfigFile); });
  for (int set = 1; set <= 3; ++set) {
    step([&] {
      config.promptLines[set] = nextReadLine(kConfigFile);
      config.promptFiles[set] = readLine(kConfigFile);
    });
  }
  for (int set = 1; set <= 3; ++set) {
    step([&] {
      config.accessLines[set] = nextReadLine(kConfigFile);
      config.accessFiles[set] = readLine(kConfigFile);
    });
  }
  step([] { closeFiles({kConfigFile}); });
}
