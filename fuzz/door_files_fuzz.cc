// The configuration file and the door information file read together, as
// the run reads them (each read a step under the error trap), then the
// screen-set choice. Input: bytes 0 and 1 are the configuration file's length
// (little-endian, cut to what there is); then the configuration file; the
// rest is SFDOORS.DAT. Beyond not crashing, every input must keep:
//  - no run-time error escapes the trap, and nothing is printed or sent;
//  - each value is what its read gives, or its start value when that read
//    failed (checked against the same reads made one by one);
//  - the door information probe answers 0 exactly when a configuration read
//    failed before it, and then leaves the probe's file 5 open;
//  - both files are closed at the end, and the set follows the flag table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "caller/screens.h"
#include "files/door_config.h"
#include "files/door_info.h"
#include "files/file_numbers.h"
#include "files/file_probe.h"
#include "files/text_record_reader.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake.h"
#include "platform/upper_case.h"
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

void readInfoDirectly(const std::string& path, DoorInfo& info) {
  openForReading(path, kInfoFile, LineEnds::kAny);
  Direct d{kInfoFile};
  d.skip(4);
  // A speed too large for 32 bits still counts as a speed.
  d.read(info.connection, [] {
    try {
      return readLongField(kInfoFile);
    } catch (const RunTimeError& error) {
      if (error.number == kOverflow) return INT32_MAX;
      throw;
    }
  });
  d.read(info.comPort, [] { return readIntegerField(kInfoFile); });
  d.skip(3);
  d.read(info.flag10, [] { return readStringField(kInfoFile); });
  d.read(info.gateValue, [] { return readLongField(kInfoFile); });
  // Lines 12 to 33 as far as the file goes.
  for (int skipped = 0; skipped < 22; ++skipped) {
    bool atTheEnd = true;
    d.read(atTheEnd, [] { return atEnd(kInfoFile); });
    if (atTheEnd) break;
    d.skip(1);
  }
  bool end = true;
  d.read(end, [] { return atEnd(kInfoFile); });
  if (!end) {
    d.read(info.flag34, [] { return readLine(kInfoFile); });
  } else {
    info.flag34 = "FALSE";
  }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 2) return 0;
  const size_t rest = size - 2;
  size_t configSize = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
  if (configSize > rest) configSize = rest;
  const char* start = reinterpret_cast<const char*>(bytes) + 2;
  const std::string cfgPath = writeScratchFile("GATE.CFG", std::string(start, configSize));
  const std::string infoPath =
      writeScratchFile("SFDOORS.DAT", std::string(start + configSize, rest - configSize));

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
    readInfoStart(info);
    readInfoMiddle(info);
    readInfoRest(info);
    readConfigRest(config);
    set = chooseScreenSet(info.flag10, info.flag34);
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
  readInfoDirectly(infoPath, d);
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
  expectEqual("info line 5", info.connection, d.connection);
  expectEqual("info line 6", info.comPort, d.comPort);
  expectEqual("info line 10", info.flag10, d.flag10);
  expectEqual("info line 11", info.gateValue, d.gateValue);
  expectEqual("info line 34", info.flag34, d.flag34);

  const std::string ansi = upperCased(info.flag10);
  const std::string rip = upperCased(info.flag34);
  const ScreenSet expected = ansi == "TRUE" && rip == "TRUE"    ? 3
                             : ansi == "TRUE" && rip == "FALSE" ? 2
                                                                : 1;
  if (set != expected)
    ruleBroken("the set follows the flag table", "'" + printable(info.flag10) + "' '" +
                                                     printable(info.flag34) + "' gave " +
                                                     std::to_string(set));
  closeAllFiles();
  return 0;
}
