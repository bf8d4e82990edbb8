// The file probe: the open-for-reading test made before every input file is
// opened. The first probe installs the run-wide error trap. After an earlier
// caught error a probe answers 0 and clears the flag, whatever its own open
// did; if that open succeeded, file 5 then stays open.
#pragma once

#include <cstdint>
#include <string>

#include "step/run_time_error.h"

// 1 when the file at `path` could be opened for reading, else 0. Uses file 5.
int16_t probe(const std::string& path);

// Why the last probe answered 0, when that was an error caught before it
// (the first since the probe before) rather than its own open: the file may
// well be there. Null after a probe that answered 1 or failed to open.
const RunTimeError* probeCause();
// The error of the last probe's own open, when that open failed and no
// error caught before it gave the answer; null otherwise.
const RunTimeError* probeOpenError();
