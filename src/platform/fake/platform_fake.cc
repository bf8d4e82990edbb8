// The scripted platform behind the in-process tests. Time stands still while
// the door works and jumps to the next scripted arrival (or the deadline)
// whenever the door waits, so a two-minute run costs no real time and every
// tick in the record is exact.
#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/checkpoint.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/descriptors.h"
#include "platform/fake/fake.h"
#include "platform/gcrypt_calls.h"
#include "platform/line_choice.h"
#include "platform/log_sink.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/sandbox.h"
#include "platform/serial_device.h"
#include "platform/slot_files.h"
#include "platform/speaker.h"
#include "terminal/line_name.h"

namespace {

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

TerminationNotice terminationNotice = nullptr;

FakeState state;

void log(const std::string& entry) { state.record.log.emplace_back(state.tick, entry); }

void schedule(Arrival arrival) {
  auto at = std::upper_bound(state.script.begin(), state.script.end(), arrival.tick,
                             [](int64_t tick, const Arrival& other) { return tick < other.tick; });
  state.script.insert(at, std::move(arrival));
}

// Moves everything due by now from the script into the queues.
void deliver() {
  while (!state.script.empty() && state.script.front().tick <= state.tick) {
    const Arrival next = std::move(state.script.front());
    state.script.erase(state.script.begin());
    switch (next.kind) {
      case Arrival::kKey:
        state.keys.push_back(next.bytes);
        break;
      case Arrival::kLine:
        state.line.insert(state.line.end(), next.bytes.begin(), next.bytes.end());
        break;
      case Arrival::kCarrierLoss:
        state.carrier = false;
        break;
      case Arrival::kFault:
        throw std::bad_alloc();
      case Arrival::kSignal:
        if (state.pendingSignal.empty()) state.pendingSignal = next.bytes;
        break;
    }
  }
}

// As the POSIX door acts on a terminating signal: at a checkpoint or in a
// wait, never where it lands.
void actOnSignal() {
  if (state.pendingSignal.empty()) return;
  const std::string name = state.pendingSignal;
  state.pendingSignal.clear();
  if (terminationNotice != nullptr) terminationNotice(name.c_str());
  log("killed " + name);
  throw FakeExit{kFakeKilledStatus};
}

bool ready(int wakeOn) {
  if ((wakeOn & kWakeOnKey) && !state.keys.empty()) return true;
  if ((wakeOn & kWakeOnLine) && state.record.portOpen && (!state.line.empty() || !state.carrier))
    return true;
  return false;
}

}  // namespace

void fakeReset() { state = FakeState{}; }
FakeRecord& fakeRecord() { return state.record; }
void fakeSetTick(int64_t tick) {
  state.tick = tick;
  deliver();
}
int64_t fakeTick() { return state.tick; }

namespace {

// Whole seconds of scripted ticks, at 1193182 / 65536 ticks a second.
int64_t secondsOfTicks(int64_t ticks) { return ticks * 65536 / 1193182; }

}  // namespace

void fakeSetWallClock(int64_t seconds) {
  state.wallAtTickZero = seconds - secondsOfTicks(state.tick);
}
void fakeKeyAt(int64_t tick, const std::string& key) { schedule({tick, Arrival::kKey, key}); }
void fakeLineAt(int64_t tick, const std::string& bytes) { schedule({tick, Arrival::kLine, bytes}); }
void fakeCarrierLossAt(int64_t tick) { schedule({tick, Arrival::kCarrierLoss, ""}); }
void fakeCarrierLossAfterSent(size_t bytes) { state.carrierLossAfterSent = bytes; }
void fakeFaultAt(int64_t tick) { schedule({tick, Arrival::kFault, ""}); }
void fakeSignalAt(int64_t tick, const std::string& name) {
  schedule({tick, Arrival::kSignal, name});
}
bool fakeCarrier() {
  deliver();
  return state.carrier;
}
void fakeFailOpen(const std::string& reason) { state.failOpen = reason; }
void fakeSetRedirected(bool redirected) { state.redirected = redirected; }
void fakeFailLog(const std::string& reason) { state.failLog = reason; }
void fakeSetSandbox(SandboxLevel level, const std::string& missing) {
  state.sandboxLevel = level;
  state.sandboxMissing = missing;
}
void fakeFailGcrypt(const std::string& reason) { state.failGcrypt = reason; }
bool fakeGcryptAskedFor() { return state.gcryptAskedFor; }
void fakeSetEnvironment(const std::string& name, const std::string& value) {
  state.environment[name] = value;
}

// Clock

// The scripted platform gathers nothing; a scripted signal ends the run
// here.
bool platformCheckpoint() {
  deliver();
  actOnSignal();
  return true;
}

int64_t clockTick() {
  deliver();
  return state.tick;
}

int64_t wallClockSeconds() { return state.wallAtTickZero + secondsOfTicks(clockTick()); }

std::string localTimeText(int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  const std::tm* utc = std::gmtime(&at);
  char text[32];
  if (utc == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", utc) == 0)
    return std::to_string(seconds);
  return text;
}

void waitForEvent(int64_t deadline, int wakeOn) {
  deliver();
  while (!ready(wakeOn) && state.tick < deadline) {
    if (state.script.empty()) {
      if (deadline == INT64_MAX) throw std::logic_error("the door waits for ever");
      state.tick = deadline;
    } else {
      state.tick = std::max(state.tick, std::min(deadline, state.script.front().tick));
    }
    deliver();
    actOnSignal();
  }
}

// A slot that is not free at once is waited for as any wait goes by: to
// the deadline, or to the next scripted arrival first. The files are real.
bool slotTakeWaiting(SlotSetHandle set, int64_t deadline) {
  if (slotTake(set)) return true;
  log("slot-wait");
  waitForEvent(deadline, 0);
  return slotTake(set);
}

// Console

void printText(const std::string& text) {
  state.record.messages += text;
  log("msg " + text);
}

void printLine(const std::string& text) {
  if (!text.empty()) printText(text);
  state.record.messages += "\n";
  log("line-end");
}

void writeText(const std::string& bytes) {
  state.record.localScreen += bytes;
  log("local " + bytes);
}

std::string pollKey() {
  deliver();
  if (state.keys.empty()) return "";
  std::string key = state.keys.front();
  state.keys.pop_front();
  return key;
}

size_t keysWaiting() {
  deliver();
  return state.keys.size();
}

bool consoleRedirected() { return state.redirected; }

// libgcrypt: linked in, as on Windows, unless a test says it cannot load.

const GcryptCalls* gcryptCalls(std::string* failure) {
  static const GcryptCalls calls = {
      gcry_check_version, gcry_control,   gcry_strerror,         gcry_kdf_open,  gcry_kdf_compute,
      gcry_kdf_final,     gcry_kdf_close, gcry_md_open,          gcry_md_setkey, gcry_md_write,
      gcry_md_read,       gcry_md_close,  gcry_md_get_algo_dlen, gcry_randomize,
  };
  state.gcryptAskedFor = true;
  if (!state.failGcrypt.empty()) {
    *failure = state.failGcrypt;
    return nullptr;
  }
  return &calls;
}

// Memory: the in-process tests have nothing to give back.

void returnFreedMemory() {}

// Speaker

void soundTone(int hertz, int ticks) {
  log("tone " + std::to_string(hertz) + " " + std::to_string(ticks));
}
void silenceSpeaker() {}

// Process

void startPlatform() {}

// The scripted platform has no descriptors of its own to close.
void noteInheritedDescriptors() {}
void closeInheritedDescriptors() {}

void setTerminationNotice(TerminationNotice notice) { terminationNotice = notice; }

std::string environmentValue(const char* name) {
  const auto found = state.environment.find(name);
  return found != state.environment.end() ? found->second : "";
}

// The scripted machine has two processors, as a small one has.
int processorCount() { return 2; }

void exitProcess(int status) {
  log("exit " + std::to_string(status));
  throw FakeExit{status};
}

// The caller's line

// Which ports have a line is read as the POSIX line reads it: COM1 to COM4
// always, any other port from 1 up when its TOLVANE_COMn names one, and the
// line the run's choice hands over in place of its port's default. (On
// Windows every port has a name of its own, \\.\COMn, to try.)
bool deviceOpen(int port, std::string* reason) {
  if (!state.failOpen.empty()) {
    *reason = state.failOpen;
    return false;
  }
  LineName name;
  const std::string scripted = port >= 1 && port <= 4 ? "scripted line" : "";
  if (!lineNameFor(port, state.record.chosenLine, scripted, {9, "descriptor"}, &name, reason))
    return false;
  state.record.portOpen = true;
  state.record.openedPort = port;
  state.record.openedLine = name;
  log("open " + std::to_string(port));
  return true;
}

bool deviceCarrier() {
  deliver();
  return state.carrier;
}

bool deviceInputWaiting() {
  deliver();
  return !state.line.empty();
}

int deviceReadByte() {
  if (state.line.empty()) return 0;
  int byte = state.line.front();
  state.line.pop_front();
  return byte;
}

void deviceDiscardInput() {
  deliver();
  state.line.clear();
  log("discard");
}

DeviceWriteResult deviceWrite(const std::string& bytes, int64_t) {
  deliver();
  if (!state.carrier) return kWriteCarrierLost;
  std::string& remote = state.record.remote;
  size_t room =
      state.carrierLossAfterSent > remote.size() ? state.carrierLossAfterSent - remote.size() : 0;
  std::string taken = bytes.substr(0, std::min(room, bytes.size()));
  remote += taken;
  if (!taken.empty()) log("send " + taken);
  if (taken.size() < bytes.size()) {
    state.carrier = false;
    return kWriteCarrierLost;
  }
  return kWriteDone;
}

void chooseLine(const LineChoice& choice) {
  state.record.chosenLine = choice;
  std::string entry = "choose " + std::to_string(choice.port);
  switch (choice.kind) {
    case LineHandedOver::kComPort:
      break;
    case LineHandedOver::kStdio:
      entry += " stdio";
      break;
    case LineHandedOver::kSocket:
      entry += " socket " + std::to_string(choice.handle);
      break;
    case LineHandedOver::kSerialHandle:
      entry += " serial " + std::to_string(choice.handle);
      break;
  }
  log(entry);
}

// Named as on POSIX, but for the scripted line itself, which is no device
// and is named nowhere: so a run's messages are its stages' own unless a
// variable or the door information file names the line.
std::string chosenLineText() {
  const LineChoice& chosen = state.record.chosenLine;
  LineName name;
  std::string reason;
  if (chosen.port < 1 || !lineNameFor(chosen.port, chosen, "", {9, "descriptor"}, &name, &reason))
    return "";
  return lineAssignment(chosen.port, name);
}

void deviceSetDtr(bool raised) { log(raised ? "dtr 1" : "dtr 0"); }

void deviceShutDown() { log("shutdown"); }

void deviceClose() {
  state.record.portOpen = false;
  log("close");
}

// The run's record

// The scripted calendar clock, read as UTC.
WallTime wallClockNow() {
  WallTime wall;
  const std::time_t at = static_cast<std::time_t>(wallClockSeconds());
  const std::tm* utc = std::gmtime(&at);
  if (utc == nullptr) return wall;
  wall.year = utc->tm_year + 1900;
  wall.month = utc->tm_mon + 1;
  wall.day = utc->tm_mday;
  wall.hour = utc->tm_hour;
  wall.minute = utc->tm_min;
  wall.second = utc->tm_sec;
  return wall;
}

namespace {

bool fakeLog(const std::string& where, const std::string& line, std::string* reason) {
  if (!state.failLog.empty()) {
    *reason = state.failLog;
    return false;
  }
  state.record.runLog.emplace_back(where, line);
  log("runlog " + line);
  return true;
}

}  // namespace

bool appendLogLine(const std::string& path, const std::string& line, std::string* reason) {
  return fakeLog(path, line, reason);
}

bool systemLogLine(const std::string& line, LogWeight, std::string* reason) {
  return fakeLog("syslog", line, reason);
}

void makeLogFile(const std::string& path) { log("logready " + path); }

void connectSystemLog() { log("logready syslog"); }

// The sandbox

SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing) {
  ++state.record.sandboxCalls;
  state.record.sandboxFiles = files;
  log("sandbox");
  *missing = state.sandboxMissing;
  return state.sandboxLevel;
}
