// The POSIX file system layer against real files: names matched case-blind,
// drive letters, refusals, locks, FIFOs and long paths, as the reader sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/text_record_reader.h"
#include "platform/filesys.h"
#include "tests/support/temp_dir.h"

namespace {

class FileSysTest : public ::testing::Test {
 protected:
  // A test may have closed its directory to the door; it opens again to
  // be removed.
  void TearDown() override {
    closeAllFiles();
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }

  std::string make(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  const TempDir temp_{"fs"};
  const std::string dir_ = temp_.path();
};

// What opening `path` answers; on success the whole content is read and
// stands in `content`, or the first read's answer as "read N".
int openAndRead(const std::string& path, std::string* content = nullptr) {
  int handle = -1;
  const int answer = fsOpenForReading(path, &handle);
  if (answer != 0) return answer;
  std::string got;
  unsigned char block[512];
  for (;;) {
    int count = -1;
    const int readAnswer = fsRead(handle, block, sizeof block, &count);
    if (readAnswer != 0) {
      got = "read " + std::to_string(readAnswer);
      break;
    }
    if (count == 0) break;
    got.append(reinterpret_cast<char*>(block), static_cast<size_t>(count));
  }
  EXPECT_EQ(fsClose(handle), 0);
  if (content != nullptr) *content = got;
  return 0;
}

struct LookupCase {
  std::string path;  // relative to the fixture directory
  int answer;
  std::string content;
};

TEST_F(FileSysTest, NamesMatchWithoutRegardToCase) {
  make("Doors/Gate.Cfg", "gate");
  make("both/a.txt", "lower");
  make("both/A.TXT", "upper");
  make("plain.txt", "plain");

  // Each row: this name finds the file holding that, or answers that error.
  const LookupCase kCases[] = {
      {"/Doors/Gate.Cfg", 0, "gate"},   {"/DOORS/GATE.CFG", 0, "gate"},
      {"/doors/gate.cfg", 0, "gate"},   {"\\DOORS\\GATE.CFG", 0, "gate"},
      {"//doors//gate.cfg", 0, "gate"}, {"/doors/./gate.cfg", 0, "gate"},
      {"/both/a.txt", 0, "lower"},      {"/both/A.TXT", 0, "upper"},
      {"/both/A.txt", 0, "upper"},  // no exact name: "A.TXT" sorts first
      {"/doors/missing.cfg", 53, ""},   {"/missing", 53, ""},
      {"/nodir/gate.cfg", 76, ""},      {"/nodir/deeper/gate.cfg", 76, ""},
      {"/plain.txt/gate.cfg", 76, ""},  {"/PLAIN.TXT/gate.cfg", 76, ""},
  };
  for (const LookupCase& c : kCases) {
    std::string content;
    EXPECT_EQ(openAndRead(dir_ + c.path, &content), c.answer) << c.path;
    if (c.answer == 0) {
      EXPECT_EQ(content, c.content) << c.path;
    }
  }
}

// A name matched without regard to case is opened again as found; once
// that no longer opens, the match is made afresh.
TEST_F(FileSysTest, AMatchIsRememberedUntilWhatItFoundIsGone) {
  make("Doors/Gate.Cfg", "first");
  std::string content;
  EXPECT_EQ(openAndRead(dir_ + "/DOORS/GATE.CFG", &content), 0);
  EXPECT_EQ(content, "first");
  EXPECT_EQ(fsFullPath(dir_ + "/DOORS/GATE.CFG"), dir_ + "/Doors/Gate.Cfg");
  std::filesystem::remove(dir_ + "/Doors/Gate.Cfg");
  make("Doors/GATE.cfg", "second");
  EXPECT_EQ(openAndRead(dir_ + "/DOORS/GATE.CFG", &content), 0);
  EXPECT_EQ(content, "second");
  EXPECT_EQ(fsFullPath(dir_ + "/DOORS/GATE.CFG"), dir_ + "/Doors/GATE.cfg");
  std::filesystem::remove(dir_ + "/Doors/GATE.cfg");
  EXPECT_EQ(openAndRead(dir_ + "/DOORS/GATE.CFG"), 53) << "and a file gone is gone";
}

TEST_F(FileSysTest, ADriveLetterIsDropped) {
  make("Doors/Gate.Cfg", "gate");
  std::string content;
  EXPECT_EQ(openAndRead("C:" + dir_ + "\\DOORS\\GATE.CFG", &content), 0);
  EXPECT_EQ(content, "gate");

  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((dir_ + "/Doors").c_str()), 0);
  const int relative = openAndRead("c:gate.cfg", &content);
  const int plain = openAndRead("GATE.CFG");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(relative, 0);
  EXPECT_EQ(content, "gate");
  EXPECT_EQ(plain, 0);
}

TEST_F(FileSysTest, ARefusedAccessIs75) {
  if (geteuid() == 0) {
    // Root reads a mode-000 file; the kernel's tunables check their own
    // mode bits even for root, so a write-only one refuses reading.
    const char* writeOnly = "/proc/sys/vm/drop_caches";
    int handle = -1;
    const int answer = fsOpenForReading(writeOnly, &handle);
    if (answer == 0) fsClose(handle);
    if (answer == 53 || answer == 0) GTEST_SKIP() << writeOnly << " is readable or missing here";
    EXPECT_EQ(answer, 75);
    return;
  }
  const std::string locked = make("locked.txt", "x");
  chmod(locked.c_str(), 0);
  EXPECT_EQ(openAndRead(locked), 75);
  make("closed/inner.txt", "x");
  chmod((dir_ + "/closed").c_str(), 0);
  EXPECT_EQ(openAndRead(dir_ + "/closed/inner.txt"), 75);
  chmod((dir_ + "/closed").c_str(), 0700);
}

// A child process that holds `path` under a lock until told to go.
class LockHolder {
 public:
  LockHolder(const std::string& path, bool regionLock, bool exclusive) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      bool held;
      if (regionLock) {
        struct flock region;
        std::memset(&region, 0, sizeof region);
        region.l_type = exclusive ? F_WRLCK : F_RDLCK;
        region.l_whence = SEEK_SET;
        held = fcntl(fd, F_SETLK, &region) == 0;
      } else {
        held = flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0;
      }
      const char state = held ? 'y' : 'n';
      (void)!write(ready[1], &state, 1);
      char c;
      (void)!read(go_[0], &c, 1);
      _exit(0);
    }
    char state = 'n';
    (void)!read(ready[0], &state, 1);
    held_ = state == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      (void)!write(go_[1], "g", 1);
      waitpid(pid_, nullptr, 0);
    }
    close(go_[0]);
    close(go_[1]);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  bool held_ = false;
};

TEST_F(FileSysTest, AnotherProgramsExclusiveLockIs70) {
  const std::string path = make("shared.dat", "data");
  struct Row {
    bool regionLock;
    bool exclusive;
    int answer;
  };
  // Each row: a file that another process holds under this lock answers that.
  const Row kRows[] = {
      {true, true, 70},
      {false, true, 70},
      {true, false, 0},
      {false, false, 0},
  };
  for (const Row& row : kRows) {
    {
      LockHolder holder(path, row.regionLock, row.exclusive);
      ASSERT_TRUE(holder.held());
      EXPECT_EQ(openAndRead(path), row.answer) << (row.regionLock ? "region" : "whole-file")
                                               << (row.exclusive ? " exclusive" : " shared");
    }
    // Once the other process is gone the file opens again.
    std::string content;
    EXPECT_EQ(openAndRead(path, &content), 0);
    EXPECT_EQ(content, "data");
  }
}

TEST_F(FileSysTest, WhatIsNotDataOpensAndFails75AtTheFirstRead) {
  const std::string fifo = dir_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir_ + "/sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // A FIFO with no writer must not hold the open up.
  for (const std::string& path :
       {fifo, dir_ + "/PIPE", dir_, socketPath, std::string("/dev/null")}) {
    std::string content;
    EXPECT_EQ(openAndRead(path, &content), 0) << path;
    EXPECT_EQ(content, "read 75") << path;
  }
  close(listener);
}

TEST_F(FileSysTest, ARegularFileReadsInBlocks) {
  const std::string bytes = std::string(700, 'r');
  const std::string path = make("big.dat", bytes);
  int handle = -1;
  ASSERT_EQ(fsOpenForReading(path, &handle), 0);
  unsigned char block[512];
  int count = -1;
  EXPECT_EQ(fsRead(handle, block, 512, &count), 0);
  EXPECT_EQ(count, 512);
  EXPECT_EQ(fsRead(handle, block, 512, &count), 0);
  EXPECT_EQ(count, 188);
  EXPECT_EQ(fsRead(handle, block, 512, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fsClose(handle), 0);
}

TEST_F(FileSysTest, PathTooLongOnceAbsolute) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const size_t room = PATH_MAX - std::strlen(cwd) - 1;  // what a relative path may add
  auto deep = [](size_t length) {
    std::string path;
    while (path.size() < length) path += "d/";
    path.resize(length, 'd');
    return path;
  };
  struct Row {
    std::string path;
    bool tooLong;
  };
  // Each row: this path is, or is not, too long for the file system.
  const Row kRows[] = {
      {"/short/name.txt", false},
      {"/" + std::string(NAME_MAX, 'n'), false},
      {"/" + std::string(NAME_MAX + 1, 'n'), true},
      {"C:\\" + std::string(NAME_MAX + 1, 'n'), true},
      {"/" + deep(PATH_MAX - 2), false},
      {"/" + deep(PATH_MAX - 1), true},
      {deep(room - 1), false},
      {deep(room), true},
      {"C:" + deep(room - 1), false},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(fsPathTooLong(row.path), row.tooLong) << "length " << row.path.size();
  }
  closeAllFiles();
}

}  // namespace
