// SFDOORS.DAT in three batches, with the run's pass decisions between them.
#include "files/door_info.h"

#include <cstdint>

#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

// A skipped line is read through in parts and thrown away as it goes, so a
// line of any length costs no memory; it is consumed exactly as readLine
// would consume it.
void skipLines(int count) {
  constexpr size_t kPartBytes = 4096;
  for (int i = 0; i < count; ++i)
    step([] {
      LinePart part;
      while (!part.ended) readLinePart(kInfoFile, part, kPartBytes);
    });
}

// Line 5 holds the connection speed, and 38400 to 115200 are everyday
// speeds that do not fit 16 bits. A speed read as a 16-bit number would
// overflow, keep 0 and turn a remote caller into a local run that may pass
// without a password; so the speed is read at full width, and a number too
// large even for that still counts as a speed rather than as 0.
int32_t readSpeedField() {
  try {
    return readLongField(kInfoFile);
  } catch (const RunTimeError& error) {
    if (error.number == kOverflow) return INT32_MAX;
    throw;
  }
}

}  // namespace

void readInfoStart(DoorInfo& info) {
  skipLines(4);
  step([&] { info.connection = readSpeedField(); });
  step([&] { info.comPort = readIntegerField(kInfoFile); });
}

void readInfoMiddle(DoorInfo& info) {
  skipLines(3);
  step([&] { info.flag10 = readStringField(kInfoFile); });
  step([&] { info.gateValue = readLongField(kInfoFile); });
}

void readInfoRest(DoorInfo& info) {
  skipLines(22);
  bool end = true;
  step([&] { end = atEnd(kInfoFile); });
  if (test([&] { return !end; })) {
    step([&] { info.flag34 = readLine(kInfoFile); });
  } else {
    info.flag34 = "FALSE";
  }
  step([] { closeFiles({kInfoFile}); });
}
