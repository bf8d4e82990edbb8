// Every file the door writes or makes, on POSIX, against what a neighbour
// could plant: a link by its name (to a file of someone's, or to nowhere,
// which the open would make), a file of another user's, a directory others
// may write or own. Each is refused and leaves what the link pointed at
// alone; a sticky directory others may write is fine, and a file made is
// its owner's alone whatever the umask. Another user's files and
// directories need the superuser to make; the tests run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/posix/console_posix.h"
#include "platform/filesys.h"
#include "platform/log_sink.h"
#include "platform/posix/posix_platform.h"
#include "platform/slot_files.h"
#include "platform/state_file.h"
#include "tests/support/text_checks.h"

namespace {

constexpr uid_t kOtherUser = 65534;

// One kind of file, written at `path` the way the door writes it: true
// when it was.
struct Writer {
  const char* kind;
  std::function<bool(const std::string&)> write;
};

const Writer kWriters[] = {
    {"the run log",
     [](const std::string& path) {
       std::string reason;
       return appendLogLine(path, "a line", &reason);
     }},
    {"the console's file",
     [](const std::string& path) {
       // The console is set up once a process: a child of its own.
       const pid_t child = fork();
       if (child == 0) {
         // No keyboard: a terminal the tests run on is left as it is.
         const int nothing = open("/dev/null", O_RDONLY);
         dup2(nothing, 0);
         setenv("TOLVANE_CONSOLE", path.c_str(), 1);
         printLine("a line");
         flushConsole();
         _exit(0);
       }
       int status = 0;
       waitpid(child, &status, 0);
       struct stat info {};
       return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
              readWhole(path).find("a line") != std::string::npos;
     }},
    {"the lockout's state file",
     [](const std::string& path) {
       StateFileHandle handle = 0;
       if (!stateFileOpenLocked(path, &handle).empty()) return false;
       const bool written = stateFileReplace(handle, "a line\n").empty();
       stateFileClose(handle);
       return written;
     }},
    {"hangup.now", [](const std::string& path) { return fsCreateEmpty(path) == 0; }},
    {"a hash check's slot file",
     [](const std::string& path) {
       // The set's first file is `path`: its base is all but the number.
       if (path.size() < 2 || path.substr(path.size() - 2) != ".1") return false;
       SlotSetHandle set = 0;
       if (!slotsOpen(path.substr(0, path.size() - 1), 1, &set).empty()) return false;
       slotsClose(set);
       return true;
     }},
};

class OwnFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvane-own-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(OwnFileTest, WhatANeighbourPlantedIsRefusedAndWhatALinkNamesIsLeftAlone) {
  struct Threat {
    const char* sentence;
    bool needsRoot;
    // Plants the threat in `dir` and answers the path the door writes.
    std::function<std::string(const std::string& dir)> plant;
  };
  const Threat threats[] = {
      {"a link to someone's file", false,
       [](const std::string& dir) {
         std::filesystem::create_symlink(dir + "/victim", dir + "/file.1");
         return dir + "/file.1";
       }},
      {"a hard link to a file of the door's own user", false,
       [](const std::string& dir) {
         std::filesystem::create_hard_link(dir + "/victim", dir + "/file.1");
         return dir + "/file.1";
       }},
      {"a directory on the way that others may write", false,
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/open/inner");
         chmod((dir + "/open").c_str(), 0777);
         return dir + "/open/inner/file.1";
       }},
      {"a folder on the way swapped for a link, in a directory others may write", false,
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/open");
         std::filesystem::create_directories(dir + "/elsewhere");
         chmod((dir + "/open").c_str(), 0777);
         std::filesystem::create_directory_symlink(dir + "/elsewhere", dir + "/open/state");
         return dir + "/open/state/file.1";
       }},
      {"a link on the way that another user owns, in a sticky directory", true,
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/sticky");
         std::filesystem::create_directories(dir + "/elsewhere");
         chmod((dir + "/sticky").c_str(), 01777);
         std::filesystem::create_directory_symlink(dir + "/elsewhere", dir + "/sticky/state");
         EXPECT_EQ(lchown((dir + "/sticky/state").c_str(), kOtherUser, kOtherUser), 0);
         return dir + "/sticky/state/file.1";
       }},
      {"a directory on the way that another user owns", true,
       [](const std::string& dir) {
         std::filesystem::create_directories(dir + "/theirs/inner");
         EXPECT_EQ(chown((dir + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
         return dir + "/theirs/inner/file.1";
       }},
      {"a dangling link, which the open would make", false,
       [](const std::string& dir) {
         std::filesystem::create_symlink(dir + "/made", dir + "/file.1");
         return dir + "/file.1";
       }},
      {"a directory others may write", false,
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/shared");
         chmod((dir + "/shared").c_str(), 0777);
         return dir + "/shared/file.1";
       }},
      {"another user's file", true,
       [](const std::string& dir) {
         std::ofstream(dir + "/file.1") << "theirs\n";
         EXPECT_EQ(chown((dir + "/file.1").c_str(), kOtherUser, kOtherUser), 0);
         return dir + "/file.1";
       }},
      {"a directory another user owns", true,
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/theirs");
         EXPECT_EQ(chown((dir + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
         return dir + "/theirs/file.1";
       }},
  };
  for (const Writer& writer : kWriters) {
    for (const Threat& threat : threats) {
      if (threat.needsRoot && geteuid() != 0) continue;
      const std::string dir = dir_ + "/case";
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
      std::ofstream(dir + "/victim") << "someone's file\n";
      const std::string path = threat.plant(dir);
      const std::string where = std::string(writer.kind) + ", " + threat.sentence;
      EXPECT_FALSE(writer.write(path)) << where;
      EXPECT_EQ(readWhole(dir + "/victim"), "someone's file\n") << where;
      EXPECT_FALSE(std::filesystem::exists(dir + "/made")) << where;
      struct stat info {};
      if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
        EXPECT_EQ(readWhole(path), "theirs\n") << where << ": left as it was";
      }
      EXPECT_TRUE(!std::filesystem::exists(dir + "/elsewhere") ||
                  std::filesystem::is_empty(dir + "/elsewhere"))
          << where << ": nothing made where the link led";
    }
  }
}

TEST_F(OwnFileTest, AStickyDirectoryIsFineAndAFileMadeIsItsOwnersAlone) {
  const mode_t previous = umask(0);
  for (const Writer& writer : kWriters) {
    const std::string dir = dir_ + "/sticky";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    EXPECT_TRUE(writer.write(dir + "/file.1")) << writer.kind;
    struct stat info {};
    ASSERT_EQ(stat((dir + "/file.1").c_str(), &info), 0) << writer.kind;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << writer.kind;
    EXPECT_TRUE(writer.write(dir + "/file.1")) << writer.kind << ", again";
  }
  umask(previous);
}

// A link on the way that only root or the door's own user could have made
// or changed is followed (a sysop's /var/lib pointing elsewhere), as is a
// relative path from a working directory reached that way.
TEST_F(OwnFileTest, ALinkOnTheWayOfTheDoorsOwnUserInASoundDirectoryIsFollowed) {
  std::filesystem::create_directories(dir_ + "/real/state");
  std::filesystem::create_directory_symlink("real", dir_ + "/linked");
  for (const Writer& writer : kWriters) {
    std::filesystem::remove(dir_ + "/real/state/file.1");
    EXPECT_TRUE(writer.write(dir_ + "/linked/state/file.1")) << writer.kind;
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/real/state/file.1")) << writer.kind;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ + "/linked");
  std::string why;
  const int fd = openOwnFile("state/file.1", O_WRONLY, &why);
  std::filesystem::current_path(previous);
  EXPECT_GE(fd, 0) << why;
  if (fd >= 0) close(fd);
}

TEST_F(OwnFileTest, ARefusalSaysWhy) {
  std::string said;
  std::filesystem::create_directories(dir_ + "/open/inner");
  chmod((dir_ + "/open").c_str(), 0777);
  EXPECT_EQ(openOwnFile(dir_ + "/open/inner/file", O_WRONLY | O_CREAT, &said), -1);
  EXPECT_EQ(said, "lies under " + dir_ + "/open, a directory other users may write");
  std::ofstream(dir_ + "/victim") << "someone's file\n";
  std::filesystem::create_hard_link(dir_ + "/victim", dir_ + "/second");
  EXPECT_EQ(openOwnFile(dir_ + "/second", O_WRONLY, &said), -1);
  EXPECT_EQ(said, "has another name (a hard link)");
  std::filesystem::remove(dir_ + "/second");
  std::filesystem::remove(dir_ + "/victim");
  std::filesystem::create_symlink(dir_ + "/victim", dir_ + "/file");
  std::string why;
  EXPECT_EQ(openOwnFile(dir_ + "/file", O_WRONLY | O_CREAT, &why), -1);
  EXPECT_EQ(why, "is a symbolic link");
  std::string reason;
  EXPECT_FALSE(appendLogLine(dir_ + "/file", "line", &reason));
  EXPECT_EQ(reason, dir_ + "/file: is a symbolic link");
  EXPECT_EQ(fsCreateEmpty(dir_ + "/file", &why), kPathFileAccessError);
  EXPECT_EQ(why, "is a symbolic link");
  EXPECT_EQ(openOwnFile(dir_ + "/", O_WRONLY | O_CREAT, &why), -1);
  EXPECT_EQ(why, "names a directory");
}

}  // namespace
