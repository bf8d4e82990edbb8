// The configuration's lines 5 and 7 to 12 held against what the run needs
// before the caller's line opens: a number of tries the gate can count and
// six display files it can open. Each answer names the configuration's line
// and what it holds, as the start-up report shows it, so that a sysop is
// told which line to mend rather than that something is missing.
#pragma once

#include <string>

#include "files/door_config.h"

// "GATE.CFG line 5: 40000 does not fit as the number of tries: write 0 to
// 32767"; empty when the tries fitted (or their read failed otherwise).
std::string triesProblem(const DoorConfig& config, const std::string& cfgName);

// Probes the display files of lines 7 to 12 in that order; true when all
// six open. At the first that does not: false, and `missing` says which and
// why ("GATE.CFG line 11: ACCESS2.ANS: File not found"), or is left empty
// when a read error caught before the probe gave its answer (the report
// names that error instead).
bool displayFilesOpen(const DoorConfig& config, const std::string& cfgName, std::string* missing);
