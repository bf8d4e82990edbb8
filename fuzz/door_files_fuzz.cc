// The configuration file and the door information file read together, as
// the run reads them (each read a step under the error trap), then the
// screen-set choice. Input: bytes 0 and 1 are little-endian; their low 13
// bits are the configuration file's length (cut to what there is), their top
// three bits pick the door information file's format (0 SFDOORS.DAT, then
// DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, CHAIN.TXT); then the configuration
// file; the rest is the door information file. Beyond not crashing, every
// input must keep:
//  - no run-time error escapes the trap, and nothing is printed or sent;
//  - each value is what its read gives, or its start value when that read
//    failed (checked against the same reads made one by one; for SFDOORS.DAT
//    the door information file's too);
//  - the door information probe answers 0 exactly when a configuration read
//    failed before it, and then leaves the probe's file 5 open;
//  - both files are closed at the end, and the set follows the flags;
//  - in every format: a local logon has speed 0 and no port, a level that
//    was not held is 0, a handed-over socket or port has a handle of 1 or
//    more, and the user's name and the node hold no line end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "caller/screens.h"
#include "files/door_config.h"
#include "files/door_info.h"
#include "files/drop_file.h"
#include "files/file_numbers.h"
#include "files/file_probe.h"
#include "files/text_record_reader.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake.h"
#include "step/error_trap.h"
#include "step/run_time_error.h"
#include "step/step.h"
#include "step/step_events.h"

namespace {

// The reads one by one, each failure caught where it happens.
struct Direct {
  int fileNumber;
  bool failed = false;

  template <typename Value, typename Read>
  void read(Value& into, Read readValue) {
    try {
      into = readValue();
    } catch (const RunTimeError&) {
      failed = true;
    }
  }
  void skip(int lines) {
    std::string ignored;
    for (int i = 0; i < lines; ++i) read(ignored, [&] { return readLine(fileNumber); });
  }
};

void readConfigDirectly(const std::string& path, DoorConfig& c, bool& startFailed) {
  openForReading(path, kConfigFile, LineEnds::kAny);
  Direct d{kConfigFile};
  d.read(c.infoPath, [] { return readLine(kConfigFile); });
  d.read(c.askThreshold, [] { return readLongField(kConfigFile); });
  d.read(c.localAsk, [] { return readStringField(kConfigFile); });
  startFailed = d.failed;
  d.read(c.password, [] { return readLine(kConfigFile); });
  d.read(c.tries, [] { return readIntegerField(kConfigFile); });
  d.read(c.mask, [] { return readStringField(kConfigFile); });
  for (int set = 1; set <= 3; ++set)
    d.read(c.promptFiles[set], [] { return readLine(kConfigFile); });
  for (int set = 1; set <= 3; ++set)
    d.read(c.accessFiles[set], [] { return readLine(kConfigFile); });
  closeFiles({kConfigFile});
}

// A line as the readers keep it: its first `limit` bytes without the blanks
// around them, the rest read through a part at a time; `into` keeps its
// value when a part fails.
void headOf(Direct& d, size_t limit, std::string& into) {
  Direct line{kInfoFile};
  std::string head;
  LinePart part;
  line.read(head, [&] { return readLinePart(kInfoFile, part, limit); });
  std::string ignored;
  while (!line.failed && !part.ended)
    line.read(ignored, [&] { return readLinePart(kInfoFile, part, 4096); });
  d.failed |= line.failed;
  if (line.failed) return;
  into = trimmed(head, " \t");
}

void readInfoDirectly(const std::string& path, DoorInfo& info) {
  openForReading(path, kInfoFile, LineEnds::kAny);
  Direct d{kInfoFile};
  d.skip(1);
  headOf(d, 64, info.userName);
  d.skip(2);
  // A speed too large for 32 bits still counts as a speed.
  d.read(info.connectionSpeed, [&] {
    try {
      bool holdsNumber = false;
      const int32_t speed = readLongField(kInfoFile, &holdsNumber);
      info.local = holdsNumber && speed == 0;
      return speed;
    } catch (const RunTimeError& error) {
      if (error.number == kOverflow) return INT32_MAX;
      throw;
    }
  });
  d.read(info.comPort, [] { return readIntegerField(kInfoFile); });
  d.skip(3);
  std::string flag10;
  d.read(flag10, [] { return readStringField(kInfoFile); });
  d.read(info.securityLevel, [&] {
    bool holdsNumber = false;
    const int32_t level = readLongField(kInfoFile, &holdsNumber);
    info.levelHeld = holdsNumber;
    return level;
  });
  // Lines 12 to 33 as far as the file goes, line 24 the node.
  for (int skipped = 0; skipped < 22; ++skipped) {
    bool atTheEnd = true;
    d.read(atTheEnd, [] { return atEnd(kInfoFile); });
    if (atTheEnd) break;
    if (skipped == 12) {
      headOf(d, 64, info.node);
    } else {
      d.skip(1);
    }
  }
  std::string flag34 = "FALSE";
  bool end = true;
  d.read(end, [] { return atEnd(kInfoFile); });
  if (!end) d.read(flag34, [] { return readLine(kInfoFile); });
  const bool ansi = upperCased(flag10) == "TRUE";
  info.rip = ansi && upperCased(flag34) == "TRUE";
  info.ansi = ansi && (upperCased(flag34) == "TRUE" || upperCased(flag34) == "FALSE");
  closeFiles({kInfoFile});
}

void expectEqual(const std::string& what, const std::string& got, const std::string& expected) {
  if (got != expected)
    ruleBroken("each value is its read's result or its start value",
               what + ": '" + printable(got) + "' against '" + printable(expected) + "'");
}
void expectEqual(const std::string& what, int64_t got, int64_t expected) {
  expectEqual(what, std::to_string(got), std::to_string(expected));
}

// What must hold for a record of any format, however broken the file.
void expectSound(DropFormat format, const DoorInfo& info) {
  // SFDOORS.DAT's local logon keeps whatever port line 6 says; the run
  // ignores it.
  const bool portless = format == DropFormat::kSfdoorsDat || info.comPort == 0;
  if (info.local &&
      (info.connectionSpeed != 0 || !portless || info.lineHandedOver == LineHandedOver::kSocket ||
       info.lineHandedOver == LineHandedOver::kSerialHandle))
    ruleBroken("a local logon has speed 0 and no line",
               std::to_string(info.connectionSpeed) + " " + std::to_string(info.comPort));
  if (!info.levelHeld && info.securityLevel != 0)
    ruleBroken("a level that was not held is 0", std::to_string(info.securityLevel));
  if ((info.lineHandedOver == LineHandedOver::kSocket ||
       info.lineHandedOver == LineHandedOver::kSerialHandle) &&
      info.lineHandle < 1)
    ruleBroken("a handed-over line has a handle of 1 or more", std::to_string(info.lineHandle));
  for (const std::string* text : {&info.userName, &info.node})
    if (text->find_first_of("\r\n") != std::string::npos)
      ruleBroken("the name and the node hold no line end", printable(*text));
}

const char* const kInfoNames[] = {"SFDOORS.DAT", "DOOR32.SYS",  "DOOR.SYS",    "DORINFO1.DEF",
                                  "CHAIN.TXT",   "SFDOORS.DAT", "SFDOORS.DAT", "SFDOORS.DAT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  const size_t rest = size - 2;
  const size_t header = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
  size_t configSize = header & 0x1FFF;
  const size_t formatNumber = header >> 13;
  if (configSize > rest) configSize = rest;
  const char* start = reinterpret_cast<const char*>(bytes) + 2;
  const std::string cfgPath = writeScratchFile("GATE.CFG", std::string(start, configSize));
  const std::string infoPath = writeScratchFile(kInfoNames[formatNumber],
                                                std::string(start + configSize, rest - configSize));
  const DropFormat format = dropFormatOf(infoPath);

  fakeReset();
  resetStepEvents();
  resetErrorTrap();
  closeAllFiles();

  DoorConfig config;
  DoorInfo info;
  ScreenSet set = 0;
  int16_t infoProbe = -1;
  bool file5AfterProbe = false;
  try {
    // The first probe installs the trap, as at the start of every run.
    if (probe(cfgPath) != 1) ruleBroken("a configuration file that exists probes as 1");
    step([&] { openForReading(cfgPath, kConfigFile, LineEnds::kAny); });
    readConfigStart(config);
    infoProbe = probe(infoPath);
    file5AfterProbe = isFileOpen(kProbeFile);
    step([&] { openForReading(infoPath, kInfoFile, LineEnds::kAny); });
    readDropStart(format, infoPath, info);
    readDropMiddle(format, info);
    readDropRest(format, info);
    readConfigRest(config);
    set = chooseScreenSet(info.ansi, info.rip);
  } catch (const FakeExit& exit) {
    ruleBroken("every run-time error of the reads is caught by the trap",
               "the door exited with " + std::to_string(exit.status) + ": " +
                   printable(fakeRecord().messages));
  }
  if (!fakeRecord().log.empty()) ruleBroken("reading the files prints and sends nothing");
  if (isFileOpen(kConfigFile) || isFileOpen(kInfoFile))
    ruleBroken("both files are closed once read");

  closeAllFiles();
  DoorConfig c;
  DoorInfo d;
  bool startFailed = false;
  readConfigDirectly(cfgPath, c, startFailed);
  if (infoProbe != (startFailed ? 0 : 1) || file5AfterProbe != startFailed)
    ruleBroken("the next probe answers 0 after a failed read, and keeps its file open",
               "probe " + std::to_string(infoProbe) +
                   ", a configuration read failed: " + (startFailed ? "yes" : "no"));
  expectEqual("line 1", config.infoPath, c.infoPath);
  expectEqual("line 2", config.askThreshold, c.askThreshold);
  expectEqual("line 3", config.localAsk, c.localAsk);
  expectEqual("line 4", config.password, c.password);
  expectEqual("line 5", config.tries, c.tries);
  expectEqual("line 6", config.mask, c.mask);
  for (int i = 1; i <= 3; ++i) {
    expectEqual("prompt " + std::to_string(i), config.promptFiles[i], c.promptFiles[i]);
    expectEqual("access " + std::to_string(i), config.accessFiles[i], c.accessFiles[i]);
  }
  expectSound(format, info);
  if (set != (info.rip ? 3 : info.ansi ? 2 : 1))
    ruleBroken("the set follows the flags", std::to_string(set));
  if (format == DropFormat::kSfdoorsDat) {
    readInfoDirectly(infoPath, d);
    expectEqual("info line 2", info.userName, d.userName);
    expectEqual("info line 5", info.connectionSpeed, d.connectionSpeed);
    expectEqual("info line 5 local", info.local, d.local);
    expectEqual("info line 6", info.comPort, d.comPort);
    expectEqual("info line 11", info.securityLevel, d.securityLevel);
    expectEqual("info line 11 held", info.levelHeld, d.levelHeld);
    expectEqual("info line 24", info.node, d.node);
    expectEqual("info lines 10 and 34 ANSI", info.ansi, d.ansi);
    expectEqual("info lines 10 and 34 RIP", info.rip, d.rip);
  }
  closeAllFiles();
  return 0;
}
