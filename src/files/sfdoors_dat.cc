// SFDOORS.DAT in three batches, with the run's pass decisions between them.
#include "files/sfdoors_dat.h"

#include <cstdint>
#include <string>

#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

// Line 5 holds the connection speed, and 38400 to 115200 are everyday
// speeds that do not fit 16 bits. A speed read as a 16-bit number would
// overflow, keep 0 and turn a remote caller into a local run that may pass
// without a password; so the speed is read at full width, and a number too
// large even for that still counts as a speed rather than as 0.
// `holdsNumber` tells a speed written as a number from one written as text
// (a host's "TELNET"), which reads as 0 too and must not make a local run.
int32_t readSpeedField(bool* holdsNumber, bool* plain) {
  try {
    return readLongField(kInfoFile, holdsNumber, plain);
  } catch (const RunTimeError& error) {
    if (error.number == kOverflow) return INT32_MAX;
    throw;
  }
}

bool isWord(const std::string& flag, const char* word) { return sameWord(flag, word); }

// Line 24 among lines 12 to 33: the node number.
constexpr int kNodeAmongTheRest = 24 - 12;

}  // namespace

// Lines 5, 6 and 11 are number fields, read as the file's rules read them;
// a pass rests on one only when it was its line's whole text.
void readInfoStart(DoorInfo& info) {
  // Line 3 is the caller's BBS password: read through, never kept.
  skipInfoLines(1);
  NameKey name;
  readInfoText(info.userName, kWhoBytes, &name);
  info.userNameKey = nameKeyValue(name);
  skipInfoLines(2);
  bool speedPlain = false;
  step([&] {
    bool holdsNumber = false;
    info.connectionSpeed = readSpeedField(&holdsNumber, &speedPlain);
    info.local = holdsNumber && info.connectionSpeed == 0;
  });
  bool portPlain = false;
  step([&] { info.comPort = readIntegerField(kInfoFile, &portPlain); });
  if (!speedPlain || !portPlain) info.localDoubt = notPlain(speedPlain ? 6 : 5, "number");
}

void readInfoMiddle(DoorInfo& info) {
  skipInfoLines(3);
  // Line 10 is the first of the two screen-set flags; line 34 decides.
  step([&] { info.ansi = isWord(readStringField(kInfoFile), "TRUE"); });
  bool levelPlain = false;
  step([&] {
    bool holdsNumber = false;
    info.securityLevel = readLongField(kInfoFile, &holdsNumber, &levelPlain);
    info.levelHeld = holdsNumber;
  });
  if (!levelPlain || info.securityLevel > kMaxPlainLevel) info.levelDoubt = notPlainLevel(11);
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
    if (skipped == kNodeAmongTheRest) {
      info.nodeLine = readInfoText(info.node, kWhoBytes);
    } else {
      skipInfoLines(1);
    }
  }
  // Line 34 is the whole line, so a flag with a space around it is neither
  // TRUE nor FALSE; it is FALSE when the file has no line 34. ANSI with a
  // line 34 that is neither gets the plain screens.
  std::string flag34 = "FALSE";
  end = true;
  step([&] { end = atEnd(kInfoFile); });
  if (test([&] { return !end; })) step([&] { flag34 = readLine(kInfoFile); });
  const bool ripFlag = isWord(flag34, "TRUE");
  info.rip = info.ansi && ripFlag;
  info.ansi = info.ansi && (ripFlag || isWord(flag34, "FALSE"));
  step([] { closeFiles({kInfoFile}); });
}
