// The scripted platform behind the in-process tests. Time stands still while
// the door works and jumps to the next scripted arrival (or the deadline)
// whenever the door waits, so a two-minute run costs no real time and every
// tick in the record is exact. This file holds the machine itself (its
// script, clock, process, libgcrypt, run log and sandbox); each wing's part
// of it is in that wing's fake/ folder.
#include <gcrypt.h>

#include <algorithm>
#include <ctime>
#include <new>
#include <string>

#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/fake/fake_state.h"
#include "platform/gcrypt_calls.h"
#include "platform/line_process.h"
#include "platform/log_sink.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/sandbox.h"

namespace {

TerminationNotice terminationNotice = nullptr;

FakeState state;

void schedule(Arrival arrival) {
  auto at = std::upper_bound(state.script.begin(), state.script.end(), arrival.tick,
                             [](int64_t tick, const Arrival& other) { return tick < other.tick; });
  state.script.insert(at, std::move(arrival));
}

}  // namespace

FakeState& fakeState() { return state; }

void fakeLog(const std::string& entry) { state.record.log.emplace_back(state.tick, entry); }

void fakeDeliver() {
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

void fakeActOnSignal() {
  if (state.pendingSignal.empty()) return;
  const std::string name = state.pendingSignal;
  state.pendingSignal.clear();
  if (terminationNotice != nullptr) terminationNotice(name.c_str());
  fakeLog("killed " + name);
  throw FakeExit{kFakeKilledStatus};
}

void fakeReset() { state = FakeState{}; }
FakeRecord& fakeRecord() { return state.record; }
void fakeSetTick(int64_t tick) {
  state.tick = tick;
  fakeDeliver();
}
int64_t fakeTick() { return state.tick; }

int64_t fakeSecondsOfTicks(int64_t ticks) { return ticks * 65536 / 1193182; }

void fakeSetWallClock(int64_t seconds) {
  state.wallAtTickZero = seconds - fakeSecondsOfTicks(state.tick);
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
  fakeDeliver();
  return state.carrier;
}
void fakeFailOpen(const std::string& reason) { state.failOpen = reason; }
void fakeSetRedirected(bool redirected) { state.redirected = redirected; }
void fakeSetKeyboard(bool present) { state.keyboard = present; }
void fakeSetLineIsDefault(bool isDefault) { state.lineIsDefault = isDefault; }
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

int64_t clockTick() {
  fakeDeliver();
  return state.tick;
}

int64_t wallClockSeconds() { return state.wallAtTickZero + fakeSecondsOfTicks(clockTick()); }

std::string localTimeText(int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  const std::tm* utc = std::gmtime(&at);
  char text[32];
  if (utc == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", utc) == 0)
    return std::to_string(seconds);
  return text;
}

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

// Process

// The scripted machine has no descriptors of its own to close.
void noteInheritedDescriptors() {}
void closeInheritedDescriptors(int) {}

void setTerminationNotice(TerminationNotice notice) { terminationNotice = notice; }

std::string environmentValue(const char* name) {
  const auto found = state.environment.find(name);
  return found != state.environment.end() ? found->second : "";
}

// The scripted machine has two processors, as a small one has.
int processorCount() { return 2; }

void exitProcess(int status) {
  fakeLog("exit " + std::to_string(status));
  throw FakeExit{status};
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

bool handOverRunLog(const std::string& where, const std::string& line, std::string* reason) {
  if (!state.failLog.empty()) {
    *reason = state.failLog;
    return false;
  }
  state.record.runLog.emplace_back(where, line);
  fakeLog("runlog " + line);
  return true;
}

}  // namespace

bool appendLogLine(const std::string& path, const std::string& line, std::string* reason) {
  return handOverRunLog(path, line, reason);
}

bool systemLogLine(const std::string& line, LogWeight, std::string* reason) {
  return handOverRunLog("syslog", line, reason);
}

void makeLogFile(const std::string& path) { fakeLog("logready " + path); }

void connectSystemLog() { fakeLog("logready syslog"); }

// The sandbox

SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing, SandboxRole) {
  ++state.record.sandboxCalls;
  state.record.sandboxFiles = files;
  fakeLog("sandbox");
  *missing = state.sandboxMissing;
  return state.sandboxLevel;
}

// The scripted platform keeps the run in one process, as Windows does.
ProcessSide splitOffLineProcess(std::string*) { return ProcessSide::kOne; }
int64_t peerHandle() { return -1; }
bool sendToPeer(const std::string&) { return false; }
PeerEvent receiveFromPeer(int64_t, std::string* message, bool) {
  message->clear();
  return PeerEvent::kGone;
}
LineProcessEnd awaitLineProcess(int64_t) { return LineProcessEnd{true, true, 0, ""}; }
void passSignalToLineProcess() {}
void killLineProcess() {}
