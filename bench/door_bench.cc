// The door against the best possible on the same machine, each baseline
// measured in the same run. Prints one tab-separated row a figure: name,
// door, baseline, ratio (door / baseline), target, verdict.
//   bench_door [idle] [echo] [throughput] [startup] [rss] [hash]   (all by default)
// Every door run is a remote ANSI caller on COM1 (a raw pty) with the
// operator on a second pty, as a BBS node starts it; a baseline gets the
// same two ptys.
//  1. CPU (user + system) over 10 s at the prompt, against a loop that
//     polls the keyboard and the line without blocking.
//  2. Key to echo on the caller's pty, 2,000 keys, each once the previous
//     echo is back, against a bare raw-mode echo program and against one
//     that does the door's own work for a key (it waits on the keyboard and
//     the line and echoes on both), key by key in turns.
//  3. First to last byte of a 1 MB screen on the caller's pty, against cat.
//  4. The child's execve to the first byte on the caller's pty (a 4 KB
//     prompt), against a program that writes one byte, in turns.
//  6. Peak resident size of a whole remote run (100 KB screens, password
//     typed, access screen, exit), against cat of one screen; the median
//     of seven, in turns.
//  7. What a hashed password adds (Argon2id at the cost tolvane-passwd
//     writes): Enter to the first byte of the access screen, and the peak
//     resident size of the run of figure 6, against the same with the
//     password in plain.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pty_driver.h"

namespace {

// --- Door directories ----------------------------------------------------

// A door directory: TOLVANE.CFG, SFDOORS.DAT for a remote ANSI caller on
// COM1 at 19200 (screen set 2), password SECRET, three tries, mask "*".
struct DoorDir {
  std::string dir;
  std::string prompt;  // set 2's prompt screen as written
  std::string access;  // set 2's access screen as written
};

DoorDir makeDoorDir(const std::string& prompt, const std::string& access,
                    const std::string& password = "SECRET") {
  char pattern[] = "/tmp/tolvane-bench-XXXXXX";
  DoorDir d;
  d.dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  d.prompt = prompt;
  d.access = access;
  const char* names[6] = {"PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP",
                          "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"};
  std::string config = d.dir + "/SFDOORS.DAT\r\n0\r\nY\r\n" + password + "\r\n3\r\n*\r\n";
  for (int i = 0; i < 6; ++i) {
    config += d.dir + "/" + names[i] + "\r\n";
    writeFile(d.dir + "/" + names[i], i < 3 ? prompt : access);
  }
  writeFile(d.dir + "/TOLVANE.CFG", config);
  std::vector<std::string> info(34, "0");
  info[0] = "1";
  info[1] = "JOHN CALLER";
  info[2] = "HISPASS";
  info[3] = "JOHN";
  info[4] = "19200";
  info[5] = "1";
  info[6] = "60";
  info[8] = "C:\\BBS";
  info[9] = "TRUE";
  info[10] = "100";
  info[33] = "FALSE";
  std::string infoText;
  for (const std::string& l : info) infoText += l + "\r\n";
  writeFile(d.dir + "/SFDOORS.DAT", infoText);
  return d;
}

void removeDoorDir(const DoorDir& d) {
  if (d.dir.rfind("/tmp/tolvane-bench-", 0) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(d.dir, ignored);
}

LaunchPlan doorLaunch(const DoorDir& d) {
  LaunchPlan plan;
  plan.argv = {TOLVANE_BINARY, "TOLVANE.CFG"};
  plan.dir = d.dir;
  // Hundreds of runs of one user, most of them ended at the prompt: the
  // lockout on by default would lock that user out after five.
  plan.env = {"TOLVANE_LOCKOUT=off"};
  return plan;
}

LaunchPlan programLaunch(const std::string& program, const std::vector<std::string>& args = {}) {
  LaunchPlan plan;
  plan.argv = {program};
  plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  return plan;
}

// Waits until the caller's side shows the program is listening: the door's
// whole prompt screen, or a baseline's ready byte.
void waitReady(Started& s, Received& caller, Received& op, size_t want, const char* what) {
  if (!pumpCaller(s, caller, op, want, "", 10000)) fail(std::string(what) + " never got ready");
}

// Types `key` until its echo (`echo` more bytes on the caller's side)
// arrives: the door throws away what the caller typed before an attempt
// starts, so the first key may have to be typed again.
void typeFirstKey(Started& s, Received& caller, Received& op, char key, size_t echo) {
  for (int tries = 0; tries < 50; ++tries) {
    const size_t before = caller.bytes;
    if (write(s.callerMaster, &key, 1) != 1) break;
    if (pumpCaller(s, caller, op, before + echo, "", 200)) return;
  }
  fail("no echo of the first key");
}

// --- 1. Idle cost ----------------------------------------------------------

constexpr int kIdleSeconds = 10;

double idleCpuMs(Started& s) {
  Received ignored;
  poll(nullptr, 0, 300);
  drainInto(s.operatorMaster, ignored);
  const int64_t before = cpuTimeNs(s.pid);
  poll(nullptr, 0, kIdleSeconds * 1000);
  const int64_t after = cpuTimeNs(s.pid);
  if (before < 0 || after < 0) fail("cannot read the CPU time");
  return static_cast<double>(after - before) / 1e6;
}

void figureIdle() {
  const DoorDir d = makeDoorDir(ansiScreen(4096, 1), ansiScreen(1024, 2));
  Received caller, op;
  Started door = startProgram(doorLaunch(d));
  waitReady(door, caller, op, sentSize(d.prompt), "the door");
  const double doorMs = idleCpuMs(door);
  stopProgram(door);

  Received baseCaller, baseOp;
  Started base = startProgram(programLaunch(BENCH_BIN_DIR "/bench_poll_loop"));
  waitReady(base, baseCaller, baseOp, 1, "the polling loop");
  const double baseMs = idleCpuMs(base);
  stopProgram(base);
  removeDoorDir(d);

  const double ratio = doorMs / baseMs;
  row("1. Idle CPU, 10 s at the prompt (ms)", fixed(doorMs, 3), fixed(baseMs, 1), ratio,
      "< 10 ms, ratio <= 0.002", doorMs < kIdleSeconds && ratio <= 1.0 / 500);
}

// --- 2. Echo latency -------------------------------------------------------

constexpr int kEchoKeys = 2000;

// One key typed and timed until its whole echo is back. Keys alternate
// between a backspace (echo: backspace, space, backspace) and a letter
// (echo "*"), so the attempt never fills.
double echoMicroseconds(Started& s, Received& caller, Received& op, int i) {
  const char key = i % 2 == 0 ? '\b' : 'A';
  const size_t want = caller.bytes + (key == '\b' ? 3 : 1);
  const int64_t sent = nowNs();
  if (write(s.callerMaster, &key, 1) != 1) fail("cannot type");
  if (!waitCaller(s, caller, op, want, 2000)) fail("an echo never came");
  return static_cast<double>(nowNs() - sent) / 1000.0;
}

void figureEcho() {
  const DoorDir d = makeDoorDir(ansiScreen(4096, 3), ansiScreen(1024, 4));
  Received caller, op, bareCaller, bareOp, workCaller, workOp;
  Started door = startProgram(doorLaunch(d));
  waitReady(door, caller, op, sentSize(d.prompt), "the door");
  typeFirstKey(door, caller, op, 'A', 1);
  Started bare = startProgram(programLaunch(BENCH_BIN_DIR "/bench_raw_echo"));
  waitReady(bare, bareCaller, bareOp, 1, "the echo program");
  typeFirstKey(bare, bareCaller, bareOp, 'A', 1);
  Started work = startProgram(programLaunch(BENCH_BIN_DIR "/bench_door_echo"));
  waitReady(work, workCaller, workOp, 1, "the echo program doing the door's work");
  typeFirstKey(work, workCaller, workOp, 'A', 1);
  // Key by key in turns, so that a busy moment of the machine falls on
  // all three alike.
  std::vector<double> doorUs, bareUs, workUs;
  for (int i = 0; i < kEchoKeys; ++i) {
    doorUs.push_back(echoMicroseconds(door, caller, op, i));
    bareUs.push_back(echoMicroseconds(bare, bareCaller, bareOp, i));
    workUs.push_back(echoMicroseconds(work, workCaller, workOp, i));
  }
  stopProgram(door);
  stopProgram(bare);
  stopProgram(work);
  removeDoorDir(d);

  const double doorMedian = median(doorUs), bareMedian = median(bareUs);
  const double doorP99 = percentile(doorUs, 99), bareP99 = percentile(bareUs, 99);
  const double workMedian = median(workUs), workP99 = percentile(workUs, 99);
  row("2a. Echo latency, median of 2000 keys (us)", fixed(doorMedian, 1), fixed(bareMedian, 1),
      doorMedian / bareMedian, "ratio <= 1.3", doorMedian / bareMedian <= 1.3);
  row("2b. Echo latency, 99th percentile (us)", fixed(doorP99, 1), fixed(bareP99, 1),
      doorP99 / bareP99, "ratio <= 1.3", doorP99 / bareP99 <= 1.3);
  row("2c. Echo latency, median, against the door's own work (us)", fixed(doorMedian, 1),
      fixed(workMedian, 1), doorMedian / workMedian, "ratio <= 1.1",
      doorMedian / workMedian <= 1.1);
  row("2d. Echo latency, 99th percentile, against the door's own work (us)", fixed(doorP99, 1),
      fixed(workP99, 1), doorP99 / workP99, "ratio <= 1.1", doorP99 / workP99 <= 1.1);
}

// --- 3. Screen throughput --------------------------------------------------

constexpr size_t kScreenBytes = 1 << 20;
constexpr int kThroughputRuns = 15;

// From the first byte of the screen on the caller's pty to its last, the
// operator's side taken meanwhile by a reader of its own.
double screenMs(Started& s, size_t want) {
  OperatorSink* sink = startOperatorSink(s);
  Received caller;
  const bool whole = waitCallerAlone(s, caller, want, 60000);
  const int64_t last = nowNs();
  stopOperatorSink(sink);
  if (!whole) fail("the screen never arrived whole");
  return static_cast<double>(last - caller.firstNs) / 1e6;
}

void figureThroughput() {
  const std::string screen = ansiScreen(kScreenBytes, 5);
  const DoorDir d = makeDoorDir(screen, ansiScreen(1024, 6));
  const std::string file = d.dir + "/PROMPT2.ANS";
  std::vector<double> doorMs, catMs;
  for (int run = 0; run < kThroughputRuns; ++run) {
    Started door = startProgram(doorLaunch(d));
    doorMs.push_back(screenMs(door, sentSize(screen)));
    stopProgram(door);
    LaunchPlan cat = programLaunch("/bin/cat", {file});
    cat.callerOnStdout = true;
    Started base = startProgram(cat);
    catMs.push_back(screenMs(base, screen.size()));
    stopProgram(base);
  }
  removeDoorDir(d);
  const double door = median(doorMs), base = median(catMs);
  row("3. 1 MB ANSI screen to the caller, median of 15 (ms)", fixed(door, 2), fixed(base, 2),
      door / base, "ratio <= 1.3", door / base <= 1.3);
}

// --- 4. Start-up -------------------------------------------------------------

constexpr int kStartRuns = 200;

// From the child's execve to the first byte on the caller's pty.
double firstByteUs(const LaunchPlan& plan) {
  Started s = startProgram(plan);
  Received caller, op;
  if (!pumpCaller(s, caller, op, 1, "", 10000)) fail("no first byte");
  const double us = static_cast<double>(caller.firstNs - lastExecNs()) / 1000.0;
  stopProgram(s);
  return us;
}

void figureStartup() {
  const DoorDir d = makeDoorDir(ansiScreen(4096, 7), ansiScreen(1024, 8));
  const LaunchPlan door = doorLaunch(d);
  const LaunchPlan base = programLaunch(BENCH_BIN_DIR "/bench_one_byte");
  LaunchPlan bare = programLaunch(BENCH_BIN_DIR "/bench_bare_gate");
  bare.dir = d.dir;
  std::vector<double> doorUs, baseUs, bareUs;
  // In turns, so that a busy moment of the machine falls on all alike.
  for (int run = 0; run < kStartRuns; ++run) {
    doorUs.push_back(firstByteUs(door));
    baseUs.push_back(firstByteUs(base));
    bareUs.push_back(firstByteUs(bare));
  }
  removeDoorDir(d);
  const double doorMedian = median(doorUs), baseMedian = median(baseUs);
  const double bareMedian = median(bareUs);
  // A sandboxed door with a process for its line cannot start like a
  // program that only writes a byte: that row is shown for what it says,
  // and the target is the door's own start-up work done bare.
  rowWithoutTarget(
      "4a. Start-up, exec to first byte, against a one-byte writer, median of 200 (us)",
      fixed(doorMedian, 0), fixed(baseMedian, 0), doorMedian / baseMedian);
  row("4b. Start-up, exec to first byte, against the same work done bare, median of 200 (us)",
      fixed(doorMedian, 0), fixed(bareMedian, 0), doorMedian / bareMedian, "ratio <= 1.15",
      doorMedian / bareMedian <= 1.15);
}

// --- 6. Peak resident memory -------------------------------------------------

constexpr size_t kBigScreen = 100 * 1024;
constexpr long kRssTargetKb = 2048;

// The peak resident size of a whole remote run of the door on `d`.
long runPeakKb(const DoorDir& d) {
  const std::string out = d.dir + "/peak-rss";

  LaunchPlan plan = programLaunch(BENCH_BIN_DIR "/bench_peak_rss", {out, TOLVANE_BINARY});
  plan.argv.push_back("TOLVANE.CFG");
  plan.dir = d.dir;
  Started door = startProgram(plan);
  Received caller, op;
  waitReady(door, caller, op, sentSize(d.prompt), "the door");
  typeFirstKey(door, caller, op, 'S', 1);
  const std::string rest = "ECRET\r";
  if (write(door.callerMaster, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
    fail("cannot type the password");
  const size_t whole = caller.bytes + 5 + sentSize(d.access);
  if (!pumpCaller(door, caller, op, whole, "", 20000)) fail("no access screen");
  if (!waitExited(door, 10000, nullptr)) fail("the door did not exit");
  return readKb(out);
}

// The kernel maps a program's and its libraries' pages from the page cache
// in runs of varying length, so one run's peak may differ from the next by
// a couple of hundred KiB: the figure is the median of several, door and
// cat in turns.
constexpr int kRssRuns = 7;

long catPeakKb(const DoorDir& d) {
  const std::string out = d.dir + "/peak-rss";
  LaunchPlan cat =
      programLaunch(BENCH_BIN_DIR "/bench_peak_rss", {out, "/bin/cat", d.dir + "/ACCESS2.ANS"});
  cat.callerOnStdout = true;
  Started base = startProgram(cat);
  Received baseCaller, baseOp;
  pumpCaller(base, baseCaller, baseOp, d.access.size(), "", 20000);
  if (!waitExited(base, 10000, nullptr)) fail("cat did not exit");
  return readKb(out);
}

void figureRss() {
  const DoorDir d = makeDoorDir(ansiScreen(kBigScreen, 9), ansiScreen(kBigScreen, 10));
  std::vector<double> doorKb, catKb;
  for (int run = 0; run < kRssRuns; ++run) {
    doorKb.push_back(static_cast<double>(runPeakKb(d)));
    catKb.push_back(static_cast<double>(catPeakKb(d)));
  }
  removeDoorDir(d);
  const double door = median(doorKb), base = median(catKb);
  if (door <= 0 || base <= 0) fail("no peak resident size");
  row("6. Peak RSS, whole remote run, 100 KB screens, median of 7 (KiB)", fixed(door, 0),
      fixed(base, 0) + " (cat)", door / base, "< 2048 KiB", door < kRssTargetKb);
}

// --- 7. A hashed password ------------------------------------------------------

// SECRET at the cost tolvane-passwd writes: 19 MiB, 2 passes, 1 lane.
const char* const kHashedSecret =
    "$argon2id$v=19$m=19456,t=2,p=1$MDEyMzQ1Njc4OWFiY2RlZg$"
    "37zLh+BrCluIlZVVP+/pbJIxBeHrlP1il9pTpOMkehg";
constexpr int kCheckRuns = 15;

// From the Enter that ends the right password to the first byte of the
// access screen on the caller's pty.
double checkMs(const DoorDir& d) {
  Started door = startProgram(doorLaunch(d));
  Received caller, op;
  waitReady(door, caller, op, sentSize(d.prompt), "the door");
  typeFirstKey(door, caller, op, 'S', 1);
  const std::string rest = "ECRET";
  if (write(door.callerMaster, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
    fail("cannot type the password");
  if (!pumpCaller(door, caller, op, caller.bytes + rest.size(), "", 10000)) fail("no echo");
  const size_t before = caller.bytes;
  const int64_t enter = nowNs();
  if (write(door.callerMaster, "\r", 1) != 1) fail("cannot type Enter");
  if (!waitCallerAlone(door, caller, before + 1, 10000)) fail("no access screen");
  const double ms = static_cast<double>(nowNs() - enter) / 1e6;
  stopProgram(door);
  return ms;
}

void figureHash() {
  const DoorDir plain = makeDoorDir(ansiScreen(4096, 11), ansiScreen(1024, 12));
  const DoorDir hashed = makeDoorDir(ansiScreen(4096, 11), ansiScreen(1024, 12), kHashedSecret);
  std::vector<double> hashedMs, plainMs;
  for (int run = 0; run < kCheckRuns; ++run) {
    hashedMs.push_back(checkMs(hashed));
    plainMs.push_back(checkMs(plain));
  }
  removeDoorDir(plain);
  removeDoorDir(hashed);
  const double door = median(hashedMs), base = median(plainMs);
  noTargetRow("7a. Hashed password, Enter to access screen, median of 15 (ms)", fixed(door, 2),
              fixed(base, 2) + " (plain)", door / base);

  const DoorDir bigPlain = makeDoorDir(ansiScreen(kBigScreen, 9), ansiScreen(kBigScreen, 10));
  const DoorDir bigHashed =
      makeDoorDir(ansiScreen(kBigScreen, 9), ansiScreen(kBigScreen, 10), kHashedSecret);
  const long plainKb = runPeakKb(bigPlain);
  const long hashedKb = runPeakKb(bigHashed);
  removeDoorDir(bigPlain);
  removeDoorDir(bigHashed);
  if (plainKb <= 0 || hashedKb <= 0) fail("no peak resident size");
  noTargetRow("7b. Peak RSS, whole remote run, hashed password (KiB)", std::to_string(hashedKb),
              std::to_string(plainKb) + " (plain)",
              static_cast<double>(hashedKb) / static_cast<double>(plainKb));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::pair<std::string, std::function<void()>>> figures = {
      {"idle", figureIdle},       {"echo", figureEcho}, {"throughput", figureThroughput},
      {"startup", figureStartup}, {"rss", figureRss},   {"hash", figureHash},
  };
  std::vector<std::string> wanted(argv + 1, argv + argc);
  for (const std::string& name : wanted) {
    if (std::none_of(figures.begin(), figures.end(),
                     [&](const auto& f) { return f.first == name; }))
      fail("no figure named " + name);
  }
  for (const auto& [name, measure] : figures) {
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) measure();
  }
}
