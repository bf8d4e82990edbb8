// What the fuzz targets share: a scratch directory of their own in memory
// (/dev/shm, or /tmp when there is none) for the files they hand the door,
// and the one way a target reports a broken rule: print it and abort, which
// libFuzzer records as a crash with the input that caused it.
#pragma once

#include <string>

#include "tests/support/printable.h"

// The directory, made on first use under $TOLVANE_FUZZ_SCRATCH (or /dev/shm)
// and removed at exit; one per process, so parallel jobs never share files.
const std::string& scratchDir();

// Replaces the file `name` in the scratch directory with `bytes`; answers
// its full path.
std::string writeScratchFile(const std::string& name, const std::string& bytes);

// Reports `rule` as broken, with `detail`, and aborts.
[[noreturn]] void ruleBroken(const std::string& rule, const std::string& detail = "");
