// What a host leaves open in the door beside the caller's line: another
// caller's pty master (as a host whose terminal library does not close
// them hands a door), a socket, a pipe, a file. The gate waiting at its
// prompt holds none of them, whichever way its own line was handed over,
// and that line still carries the run.
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;

std::string linkOf(const std::string& path) {
  char target[512];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// What each of the process's descriptors is, as /proc names it.
std::set<std::string> openTargets(pid_t pid) {
  std::set<std::string> targets;
  std::error_code error;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    targets.insert(linkOf(entry.path().string()));
  return targets;
}

// What the gate holds: the process the host started and, on a line that
// the run has split for, the line's process it started.
std::set<std::string> gateTargets(pid_t pid) {
  std::set<std::string> targets = openTargets(pid);
  const std::string id = std::to_string(pid);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  for (pid_t child; children >> child;) {
    const std::set<std::string> more = openTargets(child);
    targets.insert(more.begin(), more.end());
  }
  return targets;
}

enum class LineFrom { kTtyPath, kFdVariable, kDropFileHandle };

struct Handed {
  const char* says;
  LineFrom line;
};

const Handed kHanded[] = {
    {"the caller on a pty that TOLVANE_COM1 names", LineFrom::kTtyPath},
    {"the caller on a socket that TOLVANE_COM1=fd:5 names", LineFrom::kFdVariable},
    {"the caller on a socket that DOOR32.SYS names as handle 5", LineFrom::kDropFileHandle},
};

void PrintTo(const Handed& row, std::ostream* os) { *os << row.says; }

class InheritedDescriptors : public DoorFixture<::testing::TestWithParam<Handed>> {
 protected:
  void TearDown() override {
    for (int fd : ours) close(fd);
    DoorFixture::TearDown();
  }
  int keep(int fd) {
    ours.push_back(fd);
    return fd;
  }
  std::vector<int> ours;
};

TEST_P(InheritedDescriptors, NoneButTheLineIsOpenAtThePrompt) {
  const Handed& row = GetParam();
  if (row.line != LineFrom::kTtyPath) {
    ASSERT_TRUE(callerOnSocket(run, "fd:"));
  }
  if (row.line == LineFrom::kDropFileHandle) {
    run.env.clear();
    run.files.dropName = "DOOR32.SYS";
    run.files.dropBytes =
        "2\r\n5\r\n38400\r\nA BBS\r\n1\r\nJohn Caller\r\nJOHN\r\n100\r\n60\r\n1\r\n1\r\n";
  }
  // Another node's pty, master and slave; a pipe; a socket; a menu file.
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  keep(master);
  keep(slave);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  keep(pipeEnds[0]);
  keep(pipeEnds[1]);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  keep(pair[0]);
  keep(pair[1]);
  const int menu = keep(open((run.files.dir + "/menu.mnu").c_str(), O_RDWR | O_CREAT, 0644));
  ASSERT_GE(menu, 0);
  run.inheritedFds = {{master, 56}, {slave, 4}, {pipeEnds[1], 251}, {pair[0], 3}, {menu, 6}};
  std::set<std::string> strangers;
  for (const auto& [fd, as] : run.inheritedFds)
    strangers.insert(linkOf("/proc/self/fd/" + std::to_string(fd)));
  const std::string line =
      run.passFd >= 0 ? linkOf("/proc/self/fd/" + std::to_string(run.passFd)) : "";
  start();

  ASSERT_TRUE(pumpUntil(
      door, [&] { return contains(door.callerOut.data, "Password: "); }, kWaitMs));
  const std::set<std::string> held = gateTargets(door.pid);
  if (held.empty()) GTEST_SKIP() << "this user cannot list the gate's descriptors";
  for (const std::string& stranger : strangers)
    EXPECT_EQ(held.count(stranger), 0u) << row.says << ": still holds " << stranger;
  EXPECT_EQ(held.count("/dev/ptmx"), 0u) << row.says << ": a pty master";
  if (!line.empty()) {
    EXPECT_EQ(held.count(line), 1u) << row.says << ": the line itself";
  }

  ASSERT_TRUE(typeAttempt(door, door.caller, "secret\r", door.callerOut, "*"));
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kLetThrough)) << row.says;
}

INSTANTIATE_TEST_SUITE_P(Hosts, InheritedDescriptors, ::testing::ValuesIn(kHanded));

}  // namespace
