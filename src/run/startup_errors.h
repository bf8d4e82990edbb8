// Start-up failures, the chime and banner, and the usage text. All output
// goes to the local console; the caller's line is not open yet.
#pragma once

#include <cstdint>
#include <string>

enum StartupError : int16_t {
  kConfigMissing = 1,
  kInfoMissing = 2,
  kDisplayFileMissing = 3,
};

// Reports `code` and ends the program; any other code does nothing.
void reportStartupError(int16_t code);
// Configuration line 4 begins like a password hash and is none, or costs
// more than the gate pays: said in one line, then the end of start-up
// error 3, the error of a configuration the run cannot go on with.
[[noreturn]] void reportBadPasswordHash(const std::string& problem);
// The door information file is another node's, or TOLVANE_NODE names no
// node: `problem` in one line (after the chime and banner when they have
// not been given yet), then the end of start-up error 2, the error of a
// door information file the run cannot use.
[[noreturn]] void reportWrongNode(const std::string& problem, bool withBanner);
// Three tones and the banner line.
void chimeAndBanner();
// Five lines of usage.
void printUsage();

extern const char* const kBannerLine;
