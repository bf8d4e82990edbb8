// Start-up failures, the chime and banner, and the usage text. All output
// goes to the local console; the caller's line is not open yet.
#pragma once

#include <cstdint>

enum StartupError : int16_t {
  kConfigMissing = 1,
  kInfoMissing = 2,
  kDisplayFileMissing = 3,
};

// Reports `code` and ends the program; any other code does nothing.
void reportStartupError(int16_t code);
// Three tones and the banner line.
void chimeAndBanner();
// Five lines of usage.
void printUsage();

extern const char* const kBannerLine;
