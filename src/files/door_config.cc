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
  step([&] { config.tries = readIntegerField(kConfigFile); });
  step([&] { config.mask = readStringField(kConfigFile); });
  for (int set = 1; set <= 3; ++set) step([&] { config.promptFiles[set] = readLine(kConfigFile); });
  for (int set = 1; set <= 3; ++set) step([&] { config.accessFiles[set] = readLine(kConfigFile); });
  step([] { closeFiles({kConfigFile}); });
}
