// Hosts disagree on the graphics line (1 is ANSI on most, IBM characters
// on some that write 2 for ANSI): any nonzero value gets the ANSI screens,
// which every such caller's terminal shows.
#include "files/dorinfo_def.h"

#include <cstdint>
#include <string>

#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

void readDorinfoStart(DoorInfo& info, const std::string& path) {
  // "DORINFO1.DEF": the character before the dot.
  if (path.size() >= 5) info.node = path.substr(path.size() - 5, 1);
  skipInfoLines(3);
  std::string port;
  const bool portNumber = readInfoText(port, 32) && parseComPort(port, &info.comPort);
  if (!portNumber) info.comPort = 0;
  bool speedNumber = false;
  const bool speedRead = readInfoSpeed(info.connectionSpeed, &speedNumber);
  info.lineHandedOver = LineHandedOver::kComPort;
  info.local =
      portNumber && info.comPort == 0 && speedRead && speedNumber && info.connectionSpeed == 0;
}

void readDorinfoMiddle(DoorInfo& info) {
  skipInfoLines(1);
  std::string first;
  readInfoText(first, kWhoBytes);
  std::string last;
  readInfoText(last, kWhoBytes);
  info.userName = last.empty() ? first : first.empty() ? last : first + " " + last;
  skipInfoLines(1);
  int32_t graphics = 0;
  readInfoNumber(graphics);
  info.ansi = graphics != 0;
  readInfoLevel(info);
}

void readDorinfoRest(DoorInfo&) {
  step([] { closeFiles({kInfoFile}); });
}
