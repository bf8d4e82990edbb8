// Slot files between real processes: no more hold a place at once than the
// set has places, however many wait; a holder that dies gives its place
// back; what is no file is said so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/slot_files.h"

namespace {

class SlotFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvane-slots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    base_ = dir_ + "/tolvane-hash-slot.";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
  std::string base_;
};

struct Shared {
  std::atomic<int> holding;
  std::atomic<int> most;
};

TEST_F(SlotFilesTest, TwelveProcessesWaitingForThreePlacesHoldAtMostThreeAtOnce) {
  constexpr int kProcesses = 12;
  constexpr int kPlaces = 3;
  void* page =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  auto* shared = new (page) Shared{};
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      SlotSetHandle set = 0;
      if (!slotsOpen(base_, kPlaces, &set).empty()) _exit(2);
      // Ten seconds at most, far more than twelve turns of 20 ms need.
      if (!slotTakeWaiting(set, clockTick() + 182)) _exit(3);
      const int now = shared->holding.fetch_add(1) + 1;
      int most = shared->most.load();
      while (now > most && !shared->most.compare_exchange_weak(most, now)) {
      }
      const timespec hold{0, 20 * 1000 * 1000};
      nanosleep(&hold, nullptr);
      shared->holding.fetch_sub(1);
      slotsClose(set);
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_LE(shared->most.load(), kPlaces);
  EXPECT_GE(shared->most.load(), 1);
  struct stat st;
  ASSERT_EQ(stat((base_ + "1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << "the files are not for everyone";
  munmap(page, sizeof(Shared));
}

TEST_F(SlotFilesTest, AHolderThatIsKilledGivesItsPlaceBack) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    SlotSetHandle set = 0;
    const bool taken = slotsOpen(base_, 1, &set).empty() && slotTake(set);
    const char byte = taken ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  SlotSetHandle set = 0;
  ASSERT_EQ(slotsOpen(base_, 1, &set), "");
  EXPECT_FALSE(slotTake(set)) << "the one place is the holder's";
  EXPECT_FALSE(slotTakeWaiting(set, clockTick() + 1)) << "and stays so while it lives";
  kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(slotTake(set)) << "free once the holder is gone";
  slotsClose(set);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(SlotFilesTest, WhatIsNoFileIsSaidSo) {
  ASSERT_EQ(mkfifo((base_ + "2").c_str(), 0600), 0);
  SlotSetHandle set = 0;
  EXPECT_EQ(slotsOpen(base_, 2, &set), base_ + "2 is not a file");
  EXPECT_EQ(slotsOpen(dir_ + "/no/such/dir/x.", 1, &set),
            dir_ + "/no/such/dir/x.1 cannot be opened: No such file or directory");
}

}  // namespace
