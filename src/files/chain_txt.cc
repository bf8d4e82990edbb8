// The remote flag, the rate and the port each say whether the logon is
// local; a file in which they disagree is a remote caller.
#include "files/chain_txt.h"

#include <cstdint>
#include <string>

#include "files/drop_lines.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "step/step.h"

void readChainStart(DoorInfo& info) {
  skipInfoLines(1);
  NameKey name;
  readInfoText(info.userName, kWhoBytes, &name);
  info.userNameKey = nameKeyValue(name);
  skipInfoLines(8);
  readInfoLevel(info, 11);
  skipInfoLines(2);
  int32_t ansi = 0;
  readInfoNumber(ansi);
  info.ansi = ansi != 0;
  int32_t remote = -1;
  bool remoteNumber = false;
  bool remotePlain = false;
  const bool remoteRead = readInfoNumber(remote, &remoteNumber, &remotePlain);
  skipInfoLines(4);
  std::string rate;
  bool rateWhole = false;
  const bool rateRead = readInfoText(rate, 32, nullptr, &rateWhole);
  std::string port;
  bool portWhole = false;
  const bool portNumber =
      readInfoText(port, 32, nullptr, &portWhole) && parseComPort(port, &info.comPort);
  if (!remotePlain) info.localDoubt = notPlain(15, "number");
  if (remotePlain && !rateWhole) info.localDoubt = notPlain(20, "rate");
  if (remotePlain && rateWhole && !portWhole) info.localDoubt = notPlain(21, "COM port");
  if (!portNumber) info.comPort = 0;
  int32_t speed = -1;
  const bool localRate =
      rateRead && (sameWord(rate, "KB") || (smallNumber(rate, &speed) && speed == 0));
  info.connectionSpeed = localRate ? 0 : speed >= 0 ? speed : INT32_MAX;
  info.lineHandedOver = LineHandedOver::kComPort;
  info.local =
      remoteRead && remoteNumber && remote == 0 && localRate && portNumber && info.comPort == 0;
}

void readChainRest(DoorInfo&) {
  step([] { closeFiles({kInfoFile}); });
}
