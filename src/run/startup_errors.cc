// Start-up failures are the operator's business: the caller's line is not
// open yet, so everything here goes to the local console only.
#include "run/startup_errors.h"

#include <string>

#include "caller/endings.h"
#include "files/text_record_reader.h"
#include "platform/console.h"
#include "platform/speaker.h"
#include "run/door_run.h"
#include "step/step.h"

// TOLVANE_VERSION comes from the build, which states the version once.
const char* const kBannerLine = "Tolvane version " TOLVANE_VERSION "  password gate for BBS doors";

namespace {

void line(const std::string& text) {
  step([&] { printLine(text); });
}

void text(const std::string& item) {
  step([&] { printText(item); });
}

[[noreturn]] void exitOnError(int16_t code) {
  step([] { closeAllFiles(); });
  text("Exiting on error");
  step([&] { printNumber(code); });
  line("");
  endProgram();
}

}  // namespace

void chimeAndBanner() {
  step([] { soundTone(2000, 1); });
  step([] { soundTone(1000, 1); });
  step([] { soundTone(2000, 1); });
  line(kBannerLine);
}

void printUsage() {
  line("Usage:");
  line("");
  line("TOLVANE <Configuration File>");
  line("");
  line("Example:  TOLVANE TOLVANE.CFG  or  TOLVANE C:\\SF\\PASSWORD\\TOLVANE2.CFG");
}

void reportBadPasswordHash(const std::string& problem) {
  line("");
  text(doorRun().cfgName);
  line(" line 4: " + problem);
  line("");
  exitOnError(kDisplayFileMissing);
}

void reportStartupError(int16_t code) {
  const DoorRun& run = doorRun();
  switch (code) {
    case kConfigMissing:
      chimeAndBanner();
      line("");
      text("Configuration file:  ");
      text(run.cfgName);
      line(" not found.");
      line("");
      printUsage();
      line("");
      exitOnError(code);
    case kInfoMissing:
      chimeAndBanner();
      line("");
      text("SFDOORS.DAT not found at ");
      line(run.config.infoPath);
      line("");
      text("Change first line of ");
      text(run.cfgName);
      line(" to complete path and name of SFDOORS.DAT");
      line("");
      line("Example:  C:\\SF\\SFDOORS.DAT");
      line("");
      exitOnError(code);
    case kDisplayFileMissing:
      line("");
      line("One or more display files not found.  Make sure configuration file");
      text(run.cfgName);
      line(" contains the complete path and names of these files.");
      line("");
      exitOnError(code);
    default:
      return;
  }
}
