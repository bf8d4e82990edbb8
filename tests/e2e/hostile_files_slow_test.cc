// The real door on display files of 100 MB: one of ordinary lines, sent to
// both sides through their ptys, and one of almost nothing but NUL bytes (a
// sparse file: ftruncate plus three lines). Both take real time, so they
// carry the label slow. Neither may hold the door past its run timer, and
// its memory stays at its everyday size. And SFDOORS.DAT with gigabytes of
// NUL bytes in a line (a sparse file again), which the door reads through
// byte by byte: a signal and the run timer are still acted on at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "harness.h"
#include "hostile_files.h"
#include "parallel_runs.h"

namespace {

constexpr size_t kHundredMegabytes = 100 << 20;
// The run timer, the hang-up's two pauses and some room for a loaded machine.
constexpr int kTimerAndHangUpMs = (120 + 10) * 1000;

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts what the operator receives and lets it go, keeping a short tail so
// that a message cut between two reads is still found.
struct OperatorWatch {
  size_t seen = 0;
  bool failureShown = false;
  void take(Capture& capture) {
    if (contains(capture.data, "Password Incorrect")) failureShown = true;
    const size_t keep = std::min<size_t>(64, capture.data.size());
    seen += capture.data.size() - keep;
    capture.data.erase(0, capture.data.size() - keep);
  }
};

class HugeScreens : public HostileFilesTest {
 protected:
  std::string promptPath() const { return run.files.config[7]; }  // set 2, both sides
};

// 1 310 720 lines of 78 letters and CR LF. Sent whole within the run timer
// the caller types the password and passes; if the machine is too slow for
// that, the timer ends the run with the failure ending, as it must.
TEST_F(HugeScreens, SlowAHundredMegabyteScreenEndsWithinTheTimerInLittleMemory) {
  constexpr size_t kLine = 80;
  const auto fileByte = [](size_t i) {
    const size_t column = i % kLine;
    return column == 78 ? '\r' : column == 79 ? '\n' : static_cast<char>('a' + column % 26);
  };
  const auto sentByte = [](size_t i) { return static_cast<char>('a' + i % 78 % 26); };
  ASSERT_TRUE(writeInBlocks(promptPath(), kHundredMegabytes, fileByte));
  const long long started = nowMs();
  door = startDoor(run);
  ASSERT_GT(door.pid, 0);

  StreamCheck caller{kHundredMegabytes / kLine * 78, sentByte};
  OperatorWatch operatorSide;
  pumpUntil(
      door,
      [&] {
        caller.take(door.callerOut);
        operatorSide.take(door.operatorOut);
        return caller.done() || door.exited || door.callerOut.ended;
      },
      kTimerAndHangUpMs);
  EXPECT_EQ(caller.firstWrong, static_cast<size_t>(-1)) << "the caller gets the lines unchanged";
  if (caller.done()) {
    typeAttempt(door, door.caller, "secret\r", door.callerOut, "*");
  }
  pumpUntil(
      door,
      [&] {
        operatorSide.take(door.operatorOut);
        return door.exited;
      },
      static_cast<int>(std::max(0LL, started + kTimerAndHangUpMs - nowMs())));
  ASSERT_TRUE(waitExit(door, 1000)) << "the door ends within the timer and the hang-up";
  operatorSide.take(door.operatorOut);
  const long long tookMs = nowMs() - started;
  const bool passed = contains(door.callerOut.data, screenAsSent(run.files.screens[4]));
  EXPECT_TRUE(passed || operatorSide.failureShown)
      << "the access screen, or the timer's failure ending";
  EXPECT_TRUE(exitedWith(door, passed ? RunOutcome::kLetThrough : RunOutcome::kRefused));
  const long peakKb = door.peakKb;
  std::cout << "100 MB screen: " << (passed ? "sent whole and passed" : "ended by the run timer")
            << " after " << tookMs << " ms; the caller got " << caller.taken
            << " bytes; peak resident size of the door " << peakKb << " KiB\n";
  RecordProperty("peak_kib", static_cast<int>(peakKb));
  EXPECT_GT(peakKb, 0) << "the door's own figure, taken when it was reaped";
  if (!kSanitized) {
    EXPECT_LT(peakKb, 8 * 1024);
  }
  unlink(promptPath().c_str());
}

// 100 MB of NUL bytes with three short lines: the NULs are dropped, the
// three lines reach the caller, and the run goes on to the password.
TEST_F(HugeScreens, SlowAHundredMegabytesOfNulBytesLeaveOnlyTheirLines) {
  const int fd = open(promptPath().c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "TOP\r\n", 5, 0), 5);
  ASSERT_EQ(pwrite(fd, "MIDDLE\r\n", 8, kHundredMegabytes / 2), 8);
  ASSERT_EQ(ftruncate(fd, kHundredMegabytes), 0);
  ASSERT_EQ(pwrite(fd, "BOTTOM", 6, kHundredMegabytes - 6), 6);
  ASSERT_EQ(close(fd), 0);
  const long long started = nowMs();
  door = startDoor(run);
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "BOTTOM"); }, kTimerAndHangUpMs));
  EXPECT_EQ(door.callerOut.data, "TOPMIDDLEBOTTOM");
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kTimerAndHangUpMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, "TOPMIDDLEBOTTOM******" + screenAsSent(run.files.screens[4]));
  const long peakKb = door.peakKb;
  std::cout << "100 MB of NUL bytes: " << nowMs() - started << " ms; peak resident size " << peakKb
            << " KiB\n";
  EXPECT_GT(peakKb, 0) << "the door's own figure, taken when it was reaped";
  if (!kSanitized) {
    EXPECT_LT(peakKb, 8 * 1024);
  }
  unlink(promptPath().c_str());
}

// SFDOORS.DAT with `nulBytes` NUL bytes in front of line `lineNumber`'s
// text, written around a hole: a file of gigabytes that takes no disk.
bool writeInfoWithNuls(const DoorDirectory& files, int lineNumber, off_t nulBytes) {
  std::string before, rest;
  for (int i = 0; i < static_cast<int>(files.info.size()); ++i)
    (i + 1 < lineNumber ? before : rest) += files.info[i] + "\r\n";
  const int fd = open((files.dir + "/SFDOORS.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok =
      pwrite(fd, before.data(), before.size(), 0) == static_cast<ssize_t>(before.size()) &&
      pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(before.size()) + nulBytes) ==
          static_cast<ssize_t>(rest.size());
  return close(fd) == 0 && ok;
}

// What process `pid` has read so far, or -1 where /proc does not tell
// (only its owner with the right to trace it may look, which an undumpable
// process gives no one but root).
long long bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// The processor time process `pid` has used so far, which /proc tells of
// any process; -1 when it is gone.
long long cpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The fields after the name, which may hold anything, are counted from
  // its closing parenthesis: the state is the 3rd, user and system time
  // the 14th and 15th.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skipped;
  for (int field = 3; field <= 13; ++field) fields >> skipped;
  long long user = 0;
  long long system = 0;
  if (!(fields >> user >> system)) return -1;
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

struct NulLine {
  const char* says;
  int lineNumber;
};
// A line the door reads through and drops, and a field it reads for its
// value: NUL bytes are dropped from both, so neither grows in memory.
const NulLine kNulLines[] = {
    {"a skipped line of SFDOORS.DAT (line 2)", 2},
    {"the connection speed field of SFDOORS.DAT (line 5)", 5},
};

constexpr off_t kTwoGigabytes = off_t{2} << 30;

// Reading 2 GiB byte by byte takes the door many seconds, all inside one
// read of one line; SIGTERM must still end it at once, terminals put back.
TEST(HugeNulLines, SlowSigtermEndsTheDoorWithinASecondInTheMiddleOfTheLine) {
  runInParallel(std::size(kNulLines), [](size_t i) {
    const NulLine& row = kNulLines[i];
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty());
    writeDoorFiles(start.files);
    ASSERT_TRUE(writeInfoWithNuls(start.files, row.lineNumber, kTwoGigabytes)) << row.says;
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0) << row.says;
    // Well into the line: 64 MiB read where /proc tells, else half a second
    // of the processor spent, far more than the door's start takes.
    ASSERT_TRUE(pumpUntil(
        door,
        [&] {
          const long long read = bytesRead(door.pid);
          return read >= (64 << 20) || (read < 0 && cpuMs(door.pid) >= 500);
        },
        60000))
        << row.says << ": the door never got into the line";
    ASSERT_FALSE(door.exited) << row.says << ": the door read the whole line already";
    const long long killed = nowMs();
    kill(door.pid, SIGTERM);
    ASSERT_TRUE(waitExit(door, 60000)) << row.says;
    const long long tookMs = nowMs() - killed;
    std::cout << row.says << ": SIGTERM acted on after " << tookMs << " ms\n";
    EXPECT_LT(tookMs, 1000) << row.says;
    EXPECT_TRUE(WIFSIGNALED(door.status) && WTERMSIG(door.status) == SIGTERM) << row.says;
    EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
        << row.says;
    EXPECT_EQ(door.callerOut.data, "") << row.says;
    finishDoor(door);
    removeDoorDirectory(start.files);
  });
}

// So many NUL bytes that reading them through would take the door far past
// its two minutes: the run timer still ends the run within a second of
// them, with the failure ending (the line is not open yet: a local one).
TEST(HugeNulLines, SlowTheRunTimerEndsTheRunOnTimeInTheMiddleOfTheLine) {
  constexpr off_t kSixtyFourGigabytes = off_t{64} << 30;
  runInParallel(std::size(kNulLines), [](size_t i) {
    const NulLine& row = kNulLines[i];
    DoorStart start;
    start.files = makeDoorDirectory();
    ASSERT_FALSE(start.files.dir.empty());
    writeDoorFiles(start.files);
    ASSERT_TRUE(writeInfoWithNuls(start.files, row.lineNumber, kSixtyFourGigabytes)) << row.says;
    const long long started = nowMs();
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0) << row.says;
    ASSERT_TRUE(waitExit(door, kTimerAndHangUpMs)) << row.says << ": the door did not end";
    const long long tookMs = nowMs() - started;
    std::cout << row.says << ": the run ended after " << tookMs << " ms\n";
    EXPECT_GE(tookMs, 119000) << row.says;
    EXPECT_LE(tookMs, 121500) << row.says;
    EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << row.says << ": refused";
    EXPECT_TRUE(contains(door.operatorOut.data, "Local Password Incorrect, Exiting")) << row.says;
    EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
        << row.says;
    finishDoor(door);
    removeDoorDirectory(start.files);
  });
}

}  // namespace
