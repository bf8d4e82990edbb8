// Start-up failures, the chime and banner, and the usage text. All output
// goes to the local console, since the caller's line is not open yet; a
// report is given what it names and reads nothing of the run record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/drop_file.h"

enum class StartupError {
  kConfigMissing,       // error 1: no configuration file
  kInfoMissing,         // error 2: no door information file
  kDisplayFileMissing,  // error 3: a display file is missing
  // Error 3 as well, the error of a configuration the run cannot go on
  // with: line 4 begins like a password hash and is none, costs more than
  // the gate pays, or cannot be checked here (no library to check it).
  kBadPasswordHash,
  // Error 2 as well, the error of a door information file the run cannot
  // use: it is another node's than TOLVANE_NODE names, or TOLVANE_NODE
  // names no node.
  kWrongNode,
  // Error 3 too: the keys file (TOLVANE_KEYS) cannot be used, or the
  // caller's code cannot be checked here.
  kBadKeysFile,
  // Error 3 too: the number of tries does not fit the count the gate keeps.
  kBadTries,
};

// The number the report ("Exiting on error N") and the run's record give.
int16_t startupErrorNumber(StartupError error);

// What the reports name: the configuration as the command line gave it,
// the door information file as the configuration names it (and where its
// line held a first control byte, DoorConfig's infoPathClean), what is
// wrong with line 4 (for kBadPasswordHash), what is wrong with the keys
// file, naming the file and the line (for kBadKeysFile), and what is wrong
// with the node (for kWrongNode, which gives the chime and banner first
// unless the run has), what is wrong with the tries' line (for kBadTries),
// and which display file is missing, naming its line (for
// kDisplayFileMissing; empty when a read error caught before says more).
struct StartupFacts {
  std::string cfgName;
  std::string infoPath;
  DropFormat format = DropFormat::kSfdoorsDat;  // derived from infoPath once, by the run
  std::string hashProblem;
  std::string keysProblem;
  size_t infoPathClean = std::string::npos;
  std::string nodeProblem;
  std::string triesProblem;
  std::string displayMissing;
  bool bannerShown = false;
};

// Reports `error` on the local console and in the run's record, and ends
// the program.
[[noreturn]] void reportStartupError(StartupError error, const StartupFacts& facts);
// Three tones and the banner line.
void chimeAndBanner();
// Five lines of usage.
void printUsage();
// What `tolvane --help` prints: the usage, then a few lines on what the
// program does and what its exit status says, "\n" ending each line.
std::string helpText();

extern const char* const kBannerLine;
