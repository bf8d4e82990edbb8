// SFDOORS.DAT in three batches, with the run's pass decisions between them.
#include "files/door_info.h"

#include <cstdint>

#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

// A skipped line is read through in parts and thrown away as it goes, so a
// line of any length costs no memory; it is consumed exactly as readLine
// would consume it. Each part is a step of its own, so a line of gigabytes
// is no longer a step than a short one; a part that fails gives up the rest
// of its line, as a failed whole-line read would.
void skipLines(int count) {
  constexpr size_t kPartBytes = 4096;
  for (int i = 0; i < count; ++i) {
    LinePart part;
    while (step([&] { readLinePart(kInfoFile, part, kPartBytes); }) && !part.ended) {
    }
  }
}

// The first `keep` bytes of the next line; the rest is read through and
// dropped as skipLines drops a line, so a name of any length costs no memory.
std::string lineStart(size_t keep) {
  constexpr size_t kPartBytes = 4096;
  std::string start;
  LinePart part;
  while (step([&] {
           const std::string got = readLinePart(kInfoFile, part, kPartBytes);
           if (start.size() < keep) start += got.substr(0, keep - start.size());
         }) &&
         !part.ended) {
  }
  return start;
}

constexpr size_t kWhoBytes = 64;

// Line 5 holds the connection speed, and 38400 to 115200 are everyday
// speeds that do not fit 16 bits. A speed read as a 16-bit number would
// overflow, keep 0 and turn a remote caller into a local run that may pass
// without a password; so the speed is read at full width, and a number too
// large even for that still counts as a speed rather than as 0.
// `holdsNumber` tells a speed written as a number from one written as text
// (a host's "TELNET"), which reads as 0 too and must not make a local run.
int32_t readSpeedField(bool* holdsNumber) {
  try {
    return readLongField(kInfoFile, holdsNumber);
  } catch (const RunTimeError& error) {
    if (error.number == kOverflow) return INT32_MAX;
    throw;
  }
}

}  // namespace

void readInfoStart(DoorInfo& info) {
  skipLines(1);
  info.userName = lineStart(kWhoBytes);
  skipLines(2);
  step([&] {
    bool holdsNumber = false;
    info.connection = readSpeedField(&holdsNumber);
    info.localLogon = holdsNumber && info.connection == 0;
  });
  step([&] { info.comPort = readIntegerField(kInfoFile); });
}

void readInfoMiddle(DoorInfo& info) {
  skipLines(3);
  step([&] { info.flag10 = readStringField(kInfoFile); });
  step([&] {
    bool holdsNumber = false;
    info.gateValue = readLongField(kInfoFile, &holdsNumber);
    info.gateHeld = holdsNumber;
  });
}

void readInfoRest(DoorInfo& info) {
  // Lines 12 to 33 are read through as far as the file goes: a file that
  // ends among them (a host that writes 32 lines) is complete and raises
  // nothing. An end test that fails stops the reading too; its error is
  // left for the next probe.
  bool end = true;
  for (int skipped = 0; skipped < 22; ++skipped) {
    end = true;
    step([&] { end = atEnd(kInfoFile); });
    if (test([&] { return end; })) break;
    if (skipped == 24 - 12) {
      info.node = lineStart(kWhoBytes);
    } else {
      skipLines(1);
    }
  }
  end = true;
  step([&] { end = atEnd(kInfoFile); });
  if (test([&] { return !end; })) {
    step([&] { info.flag34 = readLine(kInfoFile); });
  } else {
    info.flag34 = "FALSE";
  }
  step([] { closeFiles({kInfoFile}); });
}
