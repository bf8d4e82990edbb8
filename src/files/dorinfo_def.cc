// Hosts disagree on the graphics line (1 is ANSI on most, IBM characters
// on some that write 2 for ANSI): any nonzero value gets the ANSI screens,
// which every such caller's terminal shows.
#include "files/dorinfo_def.h"

#include <cstdint>
#include <string>

#include "base/text.h"
#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

namespace {

// The rate line as hosts write it: the rate alone, or "2400 BAUD" with the
// line's settings behind it ("2400 BAUD,N,8,1"), spaces around aside.
bool plainRate(const std::string& text) {
  const size_t digits = text.find_first_not_of("0123456789");
  int32_t rate = 0;
  if (!smallNumber(text.substr(0, digits), &rate)) return false;
  if (digits == std::string::npos) return true;
  const std::string rest = upperCased(text.substr(digits));
  if (rest == " BAUD") return true;
  return rest.size() == 11 && rest.rfind(" BAUD,", 0) == 0 &&
         std::string("NEOMS").find(rest[6]) != std::string::npos && rest[7] == ',' &&
         rest[8] >= '5' && rest[8] <= '8' && rest[9] == ',' && (rest[10] == '1' || rest[10] == '2');
}

}  // namespace

void readDorinfoStart(DoorInfo& info, const std::string& path) {
  // "DORINFO1.DEF": the character before the dot.
  if (path.size() >= 5) info.node = path.substr(path.size() - 5, 1);
  skipInfoLines(3);
  std::string port;
  bool portWhole = false;
  const bool portNumber =
      readInfoText(port, 32, nullptr, &portWhole) && parseComPort(port, &info.comPort);
  if (!portNumber) info.comPort = 0;
  std::string rate;
  bool rateWhole = false;
  bool speedNumber = false;
  const bool speedRead = readInfoText(rate, 64, nullptr, &rateWhole) &&
                         step([&] { convertSpeed(rate, info.connectionSpeed, &speedNumber); });
  if (!portWhole) info.localDoubt = notPlain(4, "COM port");
  if (portWhole && !(rateWhole && plainRate(rate))) info.localDoubt = notPlain(5, "rate");
  info.lineHandedOver = LineHandedOver::kComPort;
  info.local =
      portNumber && info.comPort == 0 && speedRead && speedNumber && info.connectionSpeed == 0;
}

void readDorinfoMiddle(DoorInfo& info) {
  skipInfoLines(1);
  // The two names are one, for the lockout as for the record.
  NameKey name;
  std::string first;
  readInfoText(first, kWhoBytes, &name);
  addToNameKey(name, " ");
  std::string last;
  readInfoText(last, kWhoBytes, &name);
  info.userName = last.empty() ? first : first.empty() ? last : first + " " + last;
  info.userNameKey = nameKeyValue(name);
  skipInfoLines(1);
  int32_t graphics = 0;
  readInfoNumber(graphics);
  info.ansi = graphics != 0;
  readInfoLevel(info, 11);
}

void readDorinfoRest(DoorInfo&) {
  step([] { closeFiles({kInfoFile}); });
}
