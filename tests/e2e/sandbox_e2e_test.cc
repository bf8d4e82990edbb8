// The real door's sandbox as a BBS sees it: the gate waiting at its prompt
// has given up new privileges and runs under a seccomp filter (the kernel
// shows both in /proc), the run ends as usual, and its record says how much
// of the sandbox held. Every other end-to-end run has it on as well; these
// look at it from outside.
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;

// The line of /proc/PID/status that begins with `field`, its value alone.
std::string statusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    const size_t value = line.find_first_not_of(" \t", field.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

long landlockVersion() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
}

// What a run with the sandbox on says on this machine's kernel: everything
// from the third version of Landlock on.
std::string levelOnThisKernel() {
  const long version = landlockVersion();
  if (version >= 3) return "full";
  std::cout << "This kernel's Landlock: " << (version <= 0 ? "none" : std::to_string(version))
            << "; a gate's sandbox here is partial\n";
  return "partial";
}

struct Sandboxed {
  const char* says;
  std::vector<std::pair<std::string, std::string>> env;
  bool withoutLandlock;
  const char* noNewPrivs;  // as /proc shows them while the gate waits
  const char* seccomp;
  std::string level;    // the record's sandbox= ("" for this kernel's own)
  std::string console;  // what the operator is told ("" for nothing)
};

const Sandboxed kSandboxed[] = {
    {.says = "by default the waiting gate has no new privileges and a seccomp filter",
     .env = {},
     .withoutLandlock = false,
     .noNewPrivs = "1",
     .seccomp = "2",
     .level = "",
     .console = ""},
    {.says =
         "on a kernel without Landlock the calls are still filtered and the files said unlimited",
     .env = {},
     .withoutLandlock = true,
     .noNewPrivs = "1",
     .seccomp = "2",
     .level = "partial",
     .console = "Sandbox partial: this kernel has no Landlock, so files are not limited"},
    {.says = "TOLVANE_SANDBOX=off leaves the gate as it was started and says so",
     .env = {{"TOLVANE_SANDBOX", "off"}},
     .withoutLandlock = false,
     .noNewPrivs = "0",
     .seccomp = "0",
     .level = "none",
     .console = "No sandbox: TOLVANE_SANDBOX is off"},
};

void PrintTo(const Sandboxed& row, std::ostream* os) { *os << row.says; }

class SandboxEndToEnd : public DoorFixture<::testing::TestWithParam<Sandboxed>> {};

TEST_P(SandboxEndToEnd, TheRunEndsAsUsualAndItsRecordSaysHowMuchHeld) {
  const Sandboxed& row = GetParam();
  const std::string log = run.files.dir + "/run.log";
  run.env = row.env;
  run.env.push_back({"TOLVANE_LOG", log});
  run.withoutLandlock = row.withoutLandlock;
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs));
  EXPECT_EQ(statusField(door.pid, "NoNewPrivs"), row.noNewPrivs) << row.says;
  EXPECT_EQ(statusField(door.pid, "Seccomp"), row.seccomp) << row.says;
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough)) << row.says;
  EXPECT_TRUE(contains(door.callerOut.data, "ANSI access two")) << row.says;

  const std::string level = row.level.empty() ? levelOnThisKernel() : row.level;
  EXPECT_TRUE(contains(readWhole(log), " status=0 node=0 tries=1 sandbox=" + level + " user="))
      << row.says << ": " << readWhole(log);
  if (row.console.empty() && level == "full") {
    EXPECT_FALSE(contains(door.operatorOut.data, "andbox")) << row.says;
  } else if (!row.console.empty()) {
    EXPECT_EQ(countOf(door.operatorOut.data, row.console), 1u)
        << row.says << ": " << door.operatorOut.data;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SandboxEndToEnd, ::testing::ValuesIn(kSandboxed));

// A corrupt lockout state file is set aside and a new one made before the
// sandbox, which would refuse both the renaming and the making: the run
// goes on to its prompt, where a state file that could not count would
// have refused it at once.
class SandboxSettlingEndToEnd : public DoorFixture<> {};

TEST_F(SandboxSettlingEndToEnd, ACorruptStateFileIsSetAsideBeforeAndTheRunGoesOn) {
  const std::string state = run.files.dir + "/TOLVANE.CFG.lockout";
  std::ofstream(state) << "not a state file\n";
  run.env = {{"TOLVANE_LOCKOUT", "3/10"}};
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs))
      << door.operatorOut.data;
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(door.operatorOut.data, "set aside as")) << door.operatorOut.data;
  EXPECT_FALSE(contains(door.operatorOut.data, "Refused at once")) << door.operatorOut.data;
  size_t setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(run.files.dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("TOLVANE.CFG.lockout.corrupt-", 0) != 0) continue;
    ++setAside;
    EXPECT_EQ(readWhole(entry.path().string()), "not a state file\n");
  }
  EXPECT_EQ(setAside, 1u);
  EXPECT_NE(readWhole(state), "not a state file\n") << "a new one in its place";
}

// A log rotated while the gate waits (renamed, and made anew) still gets
// the run's line, in the file the run began with: the sandbox would refuse
// opening the new one, and a line opened by name at the end would leave
// the old file without it.
TEST_F(SandboxSettlingEndToEnd, ARunLogRotatedDuringTheRunGetsTheLineInTheFileItBeganWith) {
  const std::string log = run.files.dir + "/run.log";
  run.env = {{"TOLVANE_LOG", log}};
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs))
      << door.operatorOut.data;
  ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
  std::ofstream(log).close();
  ASSERT_EQ(chmod(log.c_str(), 0600), 0);
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough));
  EXPECT_TRUE(contains(readWhole(log + ".1"), " outcome=let-through ")) << readWhole(log + ".1");
  EXPECT_EQ(readWhole(log), "") << "nothing of this run in the new file";
  EXPECT_FALSE(contains(door.operatorOut.data, "run.log")) << door.operatorOut.data;
}

// A hashed gate takes its turns through slot files made before the
// sandbox, which would refuse making them then.
TEST_F(SandboxSettlingEndToEnd, AHashedGateTakesItsTurnThroughSlotFilesMadeBefore) {
  run.files.config[3] = "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$AAAAAA";
  run.files.config[4] = "1";
  start();
  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs))
      << door.operatorOut.data;
  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << "no password hashes to that";
  EXPECT_FALSE(contains(door.operatorOut.data, "No limit on hash checks")) << door.operatorOut.data;
  EXPECT_TRUE(std::filesystem::exists(run.files.dir + "/tolvane-hash-slot.1"));
}

}  // namespace
