// The real door on display files that a sysop's mistake or a broken upload
// can leave behind: one line of many megabytes, a FIFO, binary junk. The door
// never crashes or hangs on them, its memory stays far below the file's
// size, and each run still ends the way the rules say.
#include "hostile_files.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 60000;

class HostileScreens : public HostileFilesTest {
 protected:
  // The file behind configuration line 7 to 12.
  std::string screenPath(int configLine) const { return run.files.config[configLine - 1]; }
  std::string sent(int configLine) const { return screenAsSent(run.files.screens[configLine - 7]); }
  void start() {
    door = startDoor(run);
    ASSERT_GT(door.pid, 0);
  }
  // Types the password and expects the access screen and a plain exit.
  void passWithThePassword() {
    ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
    EXPECT_TRUE(pumpUntil(
        door, [&] { return contains(door.callerOut.data, sent(11)); }, kWaitMs))
        << "the caller gets the access screen";
    ASSERT_TRUE(waitExit(door, kWaitMs));
    EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  }
};

// Letters only, so nothing on the way reads a byte as a line end or a mark.
char patternByte(size_t i) { return static_cast<char>('A' + (i * 7 + i / 4093) % 26); }

TEST_F(HostileScreens, ATenMegabyteLineWithoutALineEndGoesOutWholeInLittleMemory) {
  const size_t size = 10 << 20;
  ASSERT_TRUE(writeInBlocks(screenPath(8), size, patternByte));
  start();
  StreamCheck caller{size, patternByte};
  size_t operatorBytes = 0;
  ASSERT_TRUE(pumpUntil(
      door,
      [&] {
        caller.take(door.callerOut);
        if (operatorBytes < size) {
          operatorBytes += door.operatorOut.data.size();
          door.operatorOut.data.clear();
        }
        return caller.done() && operatorBytes >= size;
      },
      kWaitMs))
      << "the caller got " << caller.taken << " and the operator " << operatorBytes << " bytes";
  EXPECT_EQ(caller.firstWrong, static_cast<size_t>(-1)) << "the caller gets the line unchanged";
  passWithThePassword();
  const long peakKb = door.peakKb;
  std::cout << "peak resident size of the door for a 10 MB line: " << peakKb << " KiB\n";
  RecordProperty("peak_kib", static_cast<int>(peakKb));
  EXPECT_GT(peakKb, 0) << "the door's own figure, taken when it was reaped";
  if (!kSanitized) {
    EXPECT_LT(peakKb, 8 * 1024) << "the door never holds the line whole";
  }
}

// The door information lines the door skips may be anything the BBS wrote,
// a caller's name of 10 MB included; skipping one costs no memory.
TEST_F(HostileScreens, ATenMegabyteLineInSfdoorsDatIsSkippedInLittleMemory) {
  const size_t size = 10 << 20;
  std::string before = run.files.info[0] + "\r\n";
  std::string after = "\r\n";
  for (size_t line = 2; line < run.files.info.size(); ++line)
    after += run.files.info[line] + "\r\n";
  ASSERT_TRUE(
      writeInBlocks(run.files.config[0], before.size() + size + after.size(), [&](size_t i) {
        if (i < before.size()) return before[i];
        if (i < before.size() + size) return patternByte(i);
        return after[i - before.size() - size];
      }));
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, sent(8)); }, kWaitMs));
  passWithThePassword();
  const long peakKb = door.peakKb;
  std::cout << "peak resident size of the door for a 10 MB line in SFDOORS.DAT: " << peakKb
            << " KiB\n";
  EXPECT_GT(peakKb, 0) << "the door's own figure, taken when it was reaped";
  if (!kSanitized) {
    EXPECT_LT(peakKb, 8 * 1024) << "the door never holds the skipped line";
  }
}

TEST_F(HostileScreens, AFifoAsThePromptScreenIsSkippedWithoutWaitingForAWriter) {
  ASSERT_EQ(unlink(screenPath(8).c_str()), 0);
  ASSERT_EQ(mkfifo(screenPath(8).c_str(), 0644), 0);
  start();
  // With no prompt the caller sees nothing before the echo; keys typed before
  // the door has the line would go to the pty's own echo instead. The door
  // setting the line's modes shows it has the line.
  ASSERT_TRUE(pumpUntil(
      door, [&] { return !sameModes(door.callerModesAtStart, terminalModes(door.callerSlave)); },
      kWaitMs));
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs)) << "the door does not wait on the FIFO";
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_EQ(door.callerOut.data, "******" + sent(11)) << "only the prompt screen is missing";
}

TEST_F(HostileScreens, BinaryJunkAsThePromptScreenDoesNotStopTheRun) {
  std::mt19937 random(1234);
  std::string junk(256 * 1024, '\0');
  for (char& c : junk) {
    c = static_cast<char>(random());
    // Without a 0x1A the whole file is data; without "*" no junk byte can
    // pass for the echo the typing waits for.
    if (c == '\x1A' || c == '*') c = '+';
  }
  // The one thing of the junk the caller is sure to see whole, and last.
  run.files.screens[1] = junk + "\r\nEND OF JUNK";
  writeDoorFiles(run.files);
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "END OF JUNK"); }, kWaitMs));
  passWithThePassword();
  EXPECT_TRUE(contains(door.operatorOut.data, "ANSI access two"));
}

// A kilobyte-count field of /proc/<pid>/status ("VmRSS", "VmHWM"), or -1.
long procStatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The costliest hash line 4 may hold (64 MiB, 10 passes, 4 lanes) is paid
// in full at every try, and its memory is back with the system before the
// next key is waited for; three wrong tries end in the failure ending.
TEST_F(HostileScreens, TheCostliestHashAllowedIsPaidAtEachTryAndItsMemoryGivenBack) {
  run.files.config[3] = "$argon2id$v=19$m=65536,t=10,p=4$c29tZXNhbHQ$L4Dvkw";
  writeDoorFiles(run.files);
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, sent(8)); }, kWaitMs));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // An erasure may come in parts; the backspaces after its spaces end it.
    const size_t erased = countOf(door.callerOut.data, " \b");
    ASSERT_TRUE(typeAttempt(door, door.caller, "wrong\r", door.callerOut, "*"));
    ASSERT_TRUE(pumpUntil(
        door, [&] { return countOf(door.callerOut.data, " \b") > erased; }, kWaitMs))
        << "attempt " << attempt << " is erased";
    if (attempt == 3 || kSanitized) continue;
    const long peak = procStatusKb(door.pid, "VmHWM");
    const long now = procStatusKb(door.pid, "VmRSS");
    std::cout << "after try " << attempt << ": resident " << now << " KiB, peak " << peak
              << " KiB\n";
    EXPECT_GE(peak, 64 * 1024) << "the hash's memory was really used";
    EXPECT_LT(now, 16 * 1024) << "and given back at once";
  }
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused));
  EXPECT_TRUE(contains(door.operatorOut.data, "Password Incorrect, Dropping Carrier"));
}

// A DOOR32.SYS whose handle names no line the door could use: a descriptor
// that is not open, one that is not a socket, a number no descriptor has.
// Each is a clear message and status 1 at once, never a wait for a caller
// who is not there.
TEST_F(HostileFilesTest, ADoor32HandleThatIsNoSocketIsALineThatCannotBeOpened) {
  const struct {
    const char* handle;
    bool passPipe;  // descriptor 5 is a pipe's end
    const char* why;
  } rows[] = {
      {"77", false, "Cannot open the caller's line: COM1 (fd:77): Bad file descriptor"},
      {"5", true, "Cannot open the caller's line: COM1 (fd:5): not a socket"},
      {"1234567890123", false,
       "Cannot open the caller's line: COM1 (fd:1234567890123): not a descriptor number"},
  };
  for (const auto& row : rows) {
    DoorStart start;
    start.files = run.files;
    start.callerPty = false;
    start.files.dropName = "DOOR32.SYS";
    start.files.dropBytes =
        std::string("2\n") + row.handle + "\n38400\nBBS\n1\nTest User\nTester\n50\n60\n1\n1\n";
    int ends[2] = {-1, -1};
    if (row.passPipe) {
      ASSERT_EQ(pipe(ends), 0);
      start.passFd = ends[0];
      start.passFdAs = 5;
    }
    writeDoorFiles(start.files);
    door = startDoor(start);
    if (ends[1] >= 0) close(ends[1]);
    ASSERT_TRUE(waitExit(door, 10000)) << row.handle;
    EXPECT_TRUE(exitedWith(door, RunOutcome::kCouldNotRun)) << row.handle;
    EXPECT_TRUE(contains(door.operatorOut.data, row.why)) << door.operatorOut.data;
    finishDoor(door);
    door = Door{};
  }
}

}  // namespace
