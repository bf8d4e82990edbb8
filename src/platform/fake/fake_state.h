// What the scripted platform's files share among themselves, one wing a
// file (not for the tests, which have fake.h): the one scripted machine, its
// queue of arrivals and its record.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/process.h"
#include "platform/sandbox.h"

struct Arrival {
  int64_t tick;
  enum Kind { kKey, kLine, kCarrierLoss, kFault, kSignal } kind;
  std::string bytes;
};

struct FakeState {
  int64_t tick = 0;
  std::vector<Arrival> script;  // not yet arrived, in order of arrival
  std::deque<std::string> keys;
  std::deque<unsigned char> line;
  bool carrier = true;
  bool redirected = false;
  bool keyboard = true;
  bool lineIsDefault = false;
  std::string failOpen;
  std::string failLog;
  std::string failGcrypt;
  bool gcryptAskedFor = false;
  size_t carrierLossAfterSent = SIZE_MAX;
  int64_t wallAtTickZero = 1700000000;
  std::map<std::string, std::string> environment;
  SandboxLevel sandboxLevel = SandboxLevel::kFull;
  std::string sandboxMissing;
  std::string pendingSignal;  // arrived, not yet acted on
  FakeRecord record;
};

// The machine, as the script and the door have left it.
FakeState& fakeState();
// One entry of the record's log, at the current tick.
void fakeLog(const std::string& entry);
// Moves everything due by now from the script into the queues.
void fakeDeliver();
// As the POSIX door acts on a terminating signal: at a checkpoint or in a
// wait, never where it lands.
void fakeActOnSignal();
// Whole seconds of scripted ticks, at 1193182 / 65536 ticks a second.
int64_t fakeSecondsOfTicks(int64_t ticks);
