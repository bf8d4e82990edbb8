// The state file's lock between real processes: many at once each read and
// rewrite the file under it and lose nothing; a holder that keeps it makes
// the others give up within the bound instead of waiting for ever; what is
// no file is said so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/state_file.h"
#include "tests/support/temp_dir.h"

namespace {

class StateFileTest : public ::testing::Test {
 protected:
  std::string read() {
    StateFileHandle handle = 0;
    std::string text;
    EXPECT_EQ(stateFileOpenLocked(path_, &handle), "");
    EXPECT_EQ(stateFileRead(handle, 1 << 20, &text), "");
    stateFileClose(handle);
    return text;
  }

  const TempDir temp_{"state"};
  const std::string dir_ = temp_.path();
  const std::string path_ = dir_ + "/GATE.CFG.lockout";
};

// One more "x" under the lock; a child's exit status says whether it could.
bool addOne(const std::string& path) {
  StateFileHandle handle = 0;
  if (!stateFileOpenLocked(path, &handle).empty()) return false;
  std::string text;
  bool done = stateFileRead(handle, 1 << 20, &text).empty();
  done = done && stateFileReplace(handle, text + "x").empty();
  stateFileClose(handle);
  return done;
}

TEST_F(StateFileTest, ThirtyTwoProcessesAtOnceLoseNoChange) {
  constexpr int kProcesses = 32;
  constexpr int kEach = 25;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      int failed = 0;
      for (int n = 0; n < kEach; ++n) failed += addOne(path_) ? 0 : 1;
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(read(), std::string(kProcesses * kEach, 'x'));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "the file is its owner's alone";
}

TEST_F(StateFileTest, ALockHeldByAnotherProcessIsGivenUpOnWithinTheBound) {
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    StateFileHandle handle = 0;
    const bool locked = stateFileOpenLocked(path_, &handle).empty();
    char byte = locked ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (::read(release[0], &byte, 1) != 1) _exit(2);
    stateFileClose(handle);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  StateFileHandle handle = 0;
  EXPECT_EQ(stateFileOpenLocked(path_, &handle), "is held locked by another program");
  byte = 'x';
  ASSERT_EQ(write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(addOne(path_)) << "free again once the holder lets go";
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(StateFileTest, ReplacingShortensAndReadingStopsPastTheLimit) {
  ASSERT_TRUE(addOne(path_));
  StateFileHandle handle = 0;
  ASSERT_EQ(stateFileOpenLocked(path_, &handle), "");
  EXPECT_EQ(stateFileReplace(handle, std::string(100, 'a')), "");
  EXPECT_EQ(stateFileReplace(handle, "b"), "");
  std::string text;
  EXPECT_EQ(stateFileRead(handle, 10, &text), "");
  EXPECT_EQ(text, "b");
  EXPECT_EQ(stateFileReplace(handle, std::string(100, 'c')), "");
  EXPECT_EQ(stateFileRead(handle, 10, &text), "");
  EXPECT_EQ(text, std::string(11, 'c')) << "one byte past the limit shows it is longer";
  stateFileClose(handle);
}

// A corrupt file set aside keeps its bytes under its new name, and a gate
// that was waiting for the old file's lock meanwhile ends up with the new
// file, not the one set aside.
TEST_F(StateFileTest, AFileSetAsideLeavesANewOneAndAWaiterGetsIt) {
  ASSERT_TRUE(addOne(path_));
  StateFileHandle handle = 0;
  ASSERT_EQ(stateFileOpenLocked(path_, &handle), "");
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  const pid_t waiter = fork();
  if (waiter == 0) {
    char byte = 'w';
    if (write(started[1], &byte, 1) != 1) _exit(2);
    // Waits within the bound for the lock the parent holds.
    _exit(addOne(path_) ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1);
  // Once the waiter has the old file open (where /proc tells), it can only
  // be waiting for its lock.
  const std::string fds = "/proc/" + std::to_string(waiter) + "/fd";
  for (int tries = 0; tries < 500 && std::filesystem::exists(fds); ++tries) {
    bool open = false;
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ignored))
      open = open || std::filesystem::read_symlink(fd.path(), ignored) == path_;
    if (open) break;
    usleep(1000);
  }
  ASSERT_EQ(stateFileSetAside(&handle, path_, path_ + ".corrupt"), "");
  EXPECT_EQ(stateFileReplace(handle, "new"), "");
  stateFileClose(handle);
  int status = 0;
  ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read(), "newx") << "the waiter added to the new file";
  std::ifstream aside(path_ + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), std::istreambuf_iterator<char>()),
            "x");
  close(started[0]);
  close(started[1]);
}

// An older gate made the file for its group, whose members could hold a
// lock on it: opened again, it is its owner's alone.
TEST_F(StateFileTest, AFileTheGroupCouldReadIsMadeTheOwnersAlone) {
  ASSERT_TRUE(addOne(path_));
  ASSERT_EQ(chmod(path_.c_str(), 0660), 0);
  ASSERT_TRUE(addOne(path_));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StateFileTest, WhatIsNoFileIsSaidSo) {
  std::filesystem::create_directory(path_);
  StateFileHandle handle = 0;
  EXPECT_NE(stateFileOpenLocked(path_, &handle), "");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(stateFileOpenLocked(dir_ + "/fifo", &handle), "is not a file");
  EXPECT_EQ(stateFileOpenLocked(dir_ + "/no/such/dir/x", &handle),
            "cannot be opened: No such file or directory");
}

}  // namespace
