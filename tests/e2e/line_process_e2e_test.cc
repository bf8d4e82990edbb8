// The gate as two processes, seen from outside: at the prompt the door the
// host started has one child, the line's process, which alone holds the
// caller's line, runs with no new privileges under a seccomp filter and
// holds neither line 4 nor a key's secret; whatever becomes of that child
// (killed, crashed, made to exit 0 as a debugger can), the door's status
// is no pass, and its record says why.
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "gtest/gtest.h"
#include "harness.h"

namespace {

constexpr int kWaitMs = 20000;
// Line 4, and a key's secret as the keys file gives it and as it decodes
// ("12345678901234567890"): none may be in the line's process.
const std::string kLine4 = "QUILLWORTHY";
const std::string kKeyText = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kKeyBytes = "12345678901234567890";

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string statusField(pid_t pid, const std::string& field) {
  std::istringstream in(readWhole("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) != 0) continue;
    const size_t value = line.find_first_not_of(" \t", field.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> found;
  std::istringstream in(
      readWhole("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child; in >> child;) found.push_back(child);
  return found;
}

// Whether a readable mapping of `pid` holds `text`. A mapping larger than
// any the door's own work makes (a sanitizer's shadow) is passed over.
bool memoryHolds(pid_t pid, const std::string& text) {
  std::istringstream maps(readWhole("/proc/" + std::to_string(pid) + "/maps"));
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  constexpr unsigned long kPart = 1 << 20;
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r')
      continue;
    if (line.find("[vvar") != std::string::npos || to - from > (256ul << 20)) continue;
    std::string carried;
    for (unsigned long at = from; at < to; at += kPart) {
      std::string part(std::min(kPart, to - at), '\0');
      mem.clear();
      mem.seekg(static_cast<std::streamoff>(at));
      mem.read(part.data(), static_cast<std::streamsize>(part.size()));
      part.resize(static_cast<size_t>(mem.gcount()));
      const std::string looked = carried + part;
      if (contains(looked, text)) return true;
      carried = looked.substr(looked.size() > text.size() ? looked.size() - text.size() : 0);
    }
  }
  return false;
}

// The descriptors of `pid` that lead to `path`.
int descriptorsTo(pid_t pid, const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
  }
  return count;
}

class LineProcess : public DoorFixture<> {
 protected:
  void SetUp() override {
    DoorFixture<>::SetUp();
    run.files.config[3] = kLine4;
    log = run.files.dir + "/run.log";
    run.env = {{"TOLVANE_LOG", log}};
  }
  // Started, and at its prompt: the one child the gate has.
  pid_t atThePrompt() {
    start();
    if (!pumpUntil(
            door, [&] { return contains(door.callerOut.data, screenAsSent(run.files.screens[1])); },
            kWaitMs))
      return -1;
    const std::vector<pid_t> children = childrenOf(door.pid);
    return children.size() == 1 ? children[0] : -1;
  }
  std::string log;
};

TEST_F(LineProcess, AtThePromptOneSandboxedChildHoldsTheLineAndNoSecret) {
  if (geteuid() != 0) GTEST_SKIP() << "reading another process's memory needs root";
  const std::string keys = run.files.dir + "/tolvane.keys";
  std::ofstream(keys) << "John Caller\totpauth://totp/x?secret=" << kKeyText << "\n";
  chmod(keys.c_str(), 0600);
  run.env.push_back({"TOLVANE_KEYS", keys});
  const pid_t line = atThePrompt();
  ASSERT_GT(line, 0) << "one child at the prompt";
  EXPECT_EQ(statusField(line, "NoNewPrivs"), "1");
  EXPECT_EQ(statusField(line, "Seccomp"), "2");
  EXPECT_EQ(descriptorsTo(line, door.callerSlavePath), 1) << "the line's process holds the line";
  EXPECT_EQ(descriptorsTo(door.pid, door.callerSlavePath), 0) << "the judge does not";

  ASSERT_TRUE(memoryHolds(door.pid, kKeyBytes) && memoryHolds(door.pid, kLine4))
      << "the look into memory finds what is there";
  ASSERT_TRUE(memoryHolds(line, run.files.dir))
      << "the look into the line's process finds the paths it holds";
  EXPECT_FALSE(memoryHolds(line, kLine4)) << "line 4 is in the line's process";
  EXPECT_FALSE(memoryHolds(line, kKeyText)) << "the key's text is in the line's process";
  EXPECT_FALSE(memoryHolds(line, kKeyBytes)) << "the key's secret is in the line's process";
}

// The line's process made to call exit_group(0) where it waits, as a
// debugger would: its registers set to that call at a syscall instruction.
bool makeExitZero(pid_t pid) {
#if defined(__x86_64__)
  if (ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
  user_regs_struct regs{};
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
  // Stopped in a system call: the instruction is just before, or (set up
  // for its restart) just at, the instruction pointer.
  unsigned long at = 0;
  for (unsigned long candidate : {regs.rip - 2, regs.rip}) {
    errno = 0;
    const long word = ptrace(PTRACE_PEEKTEXT, pid, candidate, nullptr);
    if (errno == 0 && (word & 0xffff) == 0x050f) at = candidate;
  }
  if (at == 0) return false;
  regs.rip = at;
  regs.rax = 231;  // exit_group
  regs.orig_rax = static_cast<unsigned long>(-1);
  regs.rdi = 0;
  return ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0 &&
         ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
#else
  (void)pid;
  return false;
#endif
}

struct ChildEnd {
  const char* says;
  int signal;  // 0: made to exit 0
};

const ChildEnd kChildEnds[] = {
    {"the line's process killed", SIGKILL},
    {"the line's process dead of a fault", SIGSEGV},
    {"the line's process made to exit 0 at the prompt", 0},
};

class LineProcessEnds : public LineProcess, public ::testing::WithParamInterface<ChildEnd> {};

void PrintTo(const ChildEnd& row, std::ostream* os) { *os << row.says; }

TEST_P(LineProcessEnds, TheGateRefusesAndItsRecordSaysWhy) {
  const ChildEnd& row = GetParam();
  if (row.signal == 0 && geteuid() != 0) GTEST_SKIP() << "the debugger's part needs root";
  const pid_t line = atThePrompt();
  ASSERT_GT(line, 0);
  if (row.signal != 0) {
    ASSERT_EQ(kill(line, row.signal), 0);
  } else {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the registers are set for x86-64";
#endif
    ASSERT_TRUE(makeExitZero(line)) << "the line's process could not be made to exit";
  }
  ASSERT_TRUE(waitExit(door, kWaitMs)) << row.says;
  EXPECT_TRUE(exitedWith(door, RunOutcome::kRefused)) << row.says << ": " << door.status;
  EXPECT_TRUE(contains(readWhole(log), "outcome=refused status=2 "))
      << row.says << ": " << readWhole(log);
  EXPECT_TRUE(contains(readWhole(log), "cause=\"the line's process ended unexpectedly\""))
      << row.says << ": " << readWhole(log);
}

INSTANTIATE_TEST_SUITE_P(Ends, LineProcessEnds, ::testing::ValuesIn(kChildEnds));

}  // namespace
