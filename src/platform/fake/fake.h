// The scripted test platform: a tick clock the tests move, local keys and
// caller bytes that arrive at chosen ticks, carrier loss at a chosen tick,
// and a record of everything each side received. Waiting jumps the clock to
// the next scripted arrival or the deadline, so a whole run takes no time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "line/line_choice.h"
#include "line/line_name.h"
#include "platform/sandbox.h"

struct FakeRecord {
  std::string messages;     // message printing; each line end is "\n"
  std::string localScreen;  // writeText bytes as handed over (0xFF kept)
  std::string remote;       // bytes handed to the caller's line
  // Everything in order with its tick, one entry each:
  //   "msg <text>", "line-end", "local <bytes>", "send <bytes>", "tone <hz> <ticks>",
  //   "dtr 0" / "dtr 1", "open <port>", "shutdown", "close", "discard", "silence",
  //   "exit <status>", "runlog <line>",
  //   "choose <port> [stdio | socket <handle> | serial <handle>]",
  //   "logready <path or syslog>", "sandbox", "killed <signal>",
  //   "slot-wait" (a wait for a slot that was not free at once)
  std::vector<std::pair<int64_t, std::string>> log;
  bool portOpen = false;
  int openedPort = -1;
  // The run's choice of line as the door handed it over, and the line the
  // device opened, as the real platforms name it.
  LineChoice chosenLine;
  LineName openedLine;
  // The run's record as handed over: where it went ("syslog" or the file's
  // path) and the line.
  std::vector<std::pair<std::string, std::string>> runLog;
  // How often the run asked for the sandbox, and the files it named the
  // last time.
  int sandboxCalls = 0;
  SandboxFiles sandboxFiles;
};

// Back to tick 0 with nothing scripted and nothing recorded.
void fakeReset();
FakeRecord& fakeRecord();

void fakeSetTick(int64_t tick);
int64_t fakeTick();
// The calendar clock reads `seconds` now and goes on with the ticks; after
// fakeReset it reads 1700000000 (2023-11-14 22:13 UTC) at tick 0. Its local
// time is UTC.
void fakeSetWallClock(int64_t seconds);

// A local key (one character, or "\0" and a scan code) arrives at `tick`.
void fakeKeyAt(int64_t tick, const std::string& key);
// Each byte of `bytes` arrives on the line at `tick`.
void fakeLineAt(int64_t tick, const std::string& bytes);
// The caller's carrier goes at `tick`.
void fakeCarrierLossAt(int64_t tick);
// The carrier goes once the caller has received `bytes` bytes in all; the
// send in progress is cut there.
void fakeCarrierLossAfterSent(size_t bytes);
// The door's first call on the platform at `tick` or later throws
// std::bad_alloc, as an allocation failing there would: a fault no trap
// catches, for the program's last resort.
void fakeFaultAt(int64_t tick);
// The terminating signal `name` ("HUP", "TERM") arrives at `tick`; the
// door acts on it at its next checkpoint or in the wait it is in, as on
// POSIX, and the run ends with kFakeKilledStatus.
void fakeSignalAt(int64_t tick, const std::string& name);
// True while the caller's carrier is up.
bool fakeCarrier();
// The next openPort fails with `reason`.
void fakeFailOpen(const std::string& reason);
// Whether standard output counts as redirected (default: not).
void fakeSetRedirected(bool redirected);
// Whether the console has a keyboard anyone can type on (default: it has).
void fakeSetKeyboard(bool present);
// Whether the scripted line stands for the platform's own device of its
// port when nothing names it (default: it does not, as it is named nowhere).
void fakeSetLineIsDefault(bool isDefault);
// The door's environment holds `name` (it starts empty).
void fakeSetEnvironment(const std::string& name, const std::string& value);

// The sandbox answers `level` and `missing` (default: full, nothing missing).
void fakeSetSandbox(SandboxLevel level, const std::string& missing);

// The next run-log write fails with `reason`.
void fakeFailLog(const std::string& reason);

// libgcrypt cannot be loaded, for `reason`, until the next fakeReset.
void fakeFailGcrypt(const std::string& reason);
// Whether the door has asked for libgcrypt's calls since fakeReset.
bool fakeGcryptAskedFor();

// What exitProcess throws on this platform; a run a signal ended throws
// kFakeKilledStatus, which no exit status can be.
struct FakeExit {
  int status;
};
constexpr int kFakeKilledStatus = -9;

// Runs `body` (which ends by exiting) and answers the exit status.
template <typename Body>
int fakeRunToExit(Body&& body) {
  try {
    body();
  } catch (const FakeExit& exit) {
    return exit.status;
  }
  return -1;
}
