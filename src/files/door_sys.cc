// The port line comes in several forms: "COM1:" as the format has it,
// "COM1" (no colon), and two extensions that name the line itself. A line
// that is none of them names no port the gate could use: the caller counts
// as remote on no port, which only the password lets through.
#include "files/door_sys.h"

#include <cstdint>
#include <string>

#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

bool startsWithWord(const std::string& text, const char* word) {
  const std::string w = word;
  return text.size() >= w.size() && sameWord(text.substr(0, w.size()), word);
}

// "COM0:STDIO" and "COM0:SOCKETn", the extensions for a caller the host
// hands over on the door's standard streams or an inherited socket.
bool parseExtension(const std::string& text, DoorInfo& info) {
  if (!startsWithWord(text, "COM0:")) return false;
  const std::string rest = text.substr(5);
  if (sameWord(rest, "STDIO")) {
    info.lineHandedOver = LineHandedOver::kStdio;
    return true;
  }
  int32_t socket = 0;
  if (startsWithWord(rest, "SOCKET") && smallNumber(rest.substr(6), &socket) && socket >= 1) {
    info.lineHandedOver = LineHandedOver::kSocket;
    info.lineHandle = socket;
    return true;
  }
  return false;
}

}  // namespace

void readDoorSysStart(DoorInfo& info) {
  std::string port;
  bool portWhole = false;
  const bool portRead = readInfoText(port, 32, nullptr, &portWhole);
  bool speedNumber = false;
  bool speedPlain = false;
  const bool speedRead = readInfoSpeed(info.connectionSpeed, &speedNumber, &speedPlain);
  if (!portWhole) info.localDoubt = notPlain(1, "COM port");
  if (portWhole && !speedPlain) info.localDoubt = notPlain(2, "number");
  if (portRead && parseExtension(port, info)) return;
  info.lineHandedOver = LineHandedOver::kComPort;
  const bool portNumber = portRead && parseComPort(port, &info.comPort);
  if (!portNumber) info.comPort = 0;
  // Local only when the port says 0 and the rate says 0 too.
  info.local =
      portNumber && info.comPort == 0 && speedRead && speedNumber && info.connectionSpeed == 0;
}

void readDoorSysMiddle(DoorInfo& info) {
  skipInfoLines(1);
  info.nodeLine = readInfoText(info.node, kWhoBytes);
  skipInfoLines(5);
  NameKey name;
  readInfoText(info.userName, kWhoBytes, &name);
  info.userNameKey = nameKeyValue(name);
  skipInfoLines(4);
  readInfoLevel(info, 15);
}

void readDoorSysRest(DoorInfo& info) {
  skipInfoLines(4);
  std::string graphics;
  readInfoText(graphics, 16);
  info.ansi = sameWord(graphics, "GR");
  info.rip = sameWord(graphics, "RIP");
  step([] { closeFiles({kInfoFile}); });
}
