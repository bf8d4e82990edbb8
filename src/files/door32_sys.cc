// Hosts write comm type 0 for a stdio door even with a remote caller, and
// some write 2 for every kind of run, so the comm type alone never makes a
// run local: only comm type 0 with a rate of 0 does.
#include "files/door32_sys.h"

#include <cstdint>
#include <string>

#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

void readDoor32Start(DoorInfo& info) {
  int32_t commType = -1;
  bool commTypeNumber = false;
  bool commTypePlain = false;
  const bool commTypeRead = readInfoNumber(commType, &commTypeNumber, &commTypePlain);
  int64_t handle = -1;
  bool handleNumber = false;
  readInfoHandle(handle, &handleNumber);
  bool speedNumber = false;
  bool speedPlain = false;
  const bool speedRead = readInfoSpeed(info.connectionSpeed, &speedNumber, &speedPlain);
  if (!commTypePlain || !speedPlain) info.localDoubt = notPlain(commTypePlain ? 3 : 1, "number");

  // Comm type 0 is the caller on standard input and output whatever line 2
  // says; otherwise a handle below 1 (-1 from most hosts, 0 from some) is
  // too, and a handle of 1 or more is the serial port (comm type 1) or the
  // socket (comm type 2, or a type no host defines) the host kept open.
  const bool commTypeZero = commTypeRead && commTypeNumber && commType == 0;
  if (commTypeZero || handle < 1) {
    info.lineHandedOver = LineHandedOver::kStdio;
  } else {
    info.lineHandedOver = commType == 1 ? LineHandedOver::kSerialHandle : LineHandedOver::kSocket;
    info.lineHandle = handle;
  }
  info.local = commTypeZero && speedRead && speedNumber && info.connectionSpeed == 0;
}

void readDoor32Middle(DoorInfo& info) {
  skipInfoLines(2);
  std::string realName;
  NameKey realKey;
  readInfoText(realName, kWhoBytes, &realKey);
  std::string alias;
  NameKey aliasKey;
  readInfoText(alias, kWhoBytes, &aliasKey);
  const bool aliasNamed = nameKeyValue(aliasKey) != 0;
  info.userName = aliasNamed ? alias : realName;
  info.userNameKey = nameKeyValue(aliasNamed ? aliasKey : realKey);
  readInfoLevel(info, 8);
}

void readDoor32Rest(DoorInfo& info) {
  skipInfoLines(1);
  // Most hosts write the number, some the word.
  std::string emulation;
  readInfoText(emulation);
  int32_t value = -1;
  if (smallNumber(emulation, &value)) {
    info.ansi = value == 1 || value == 2 || value == 4;
    info.rip = value == 3;
  } else {
    info.ansi = sameWord(emulation, "ANSI") || sameWord(emulation, "AVATAR");
    info.rip = sameWord(emulation, "RIP");
  }
  bool end = true;
  step([&] { end = atEnd(kInfoFile); });
  if (test([&] { return !end; })) info.nodeLine = readInfoText(info.node, kWhoBytes);
  step([] { closeFiles({kInfoFile}); });
}
