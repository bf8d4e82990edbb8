// The keys file as the door reads it from disk: the file's permission bits,
// and a file that cannot be read at all. On the scripted platform with the
// real file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/keys_file.h"
#include "files/name_key.h"
#include "platform/fake/fake.h"

namespace {

class KeysFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvane-keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/tolvane.keys";
    fakeReset();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(mode_t mode) {
    std::ofstream(path_, std::ios::binary)
        << "John Caller\totpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n";
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
  }
  std::string dir_;
  std::string path_;
};

TEST_F(KeysFileOnDisk, IsTakenOnlyWhenItsOwnerAloneMayReadOrWriteIt) {
  struct Row {
    mode_t mode;
    bool taken;
  };
  const Row rows[] = {{0600, true},  {0400, true},  {0700, true},  {0640, false},
                      {0604, false}, {0620, false}, {0602, false}, {0666, false}};
  for (const Row& row : rows) {
    write(row.mode);
    KeysFileRead read;
    readKeysFile(path_, nameKeyOf("John Caller"), &read);
    EXPECT_EQ(read.found, row.taken) << std::oct << row.mode;
    if (row.taken) {
      EXPECT_EQ(read.problem, "") << std::oct << row.mode;
      continue;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(row.mode));
    EXPECT_EQ(read.problem, path_ + ": others than its owner may read or write it (mode " + mode +
                                "); the gate takes its keys only from a file its owner alone " +
                                "can use (chmod 600)");
  }
}

TEST_F(KeysFileOnDisk, AFileThatCannotBeReadIsNamedWithTheReason) {
  KeysFileRead read;
  readKeysFile(path_, nameKeyOf("John Caller"), &read);
  EXPECT_EQ(read.problem, path_ + ": File not found");
  std::filesystem::create_directory(path_);
  readKeysFile(path_, nameKeyOf("John Caller"), &read);
  EXPECT_EQ(read.problem, path_ + ": Path/File access error") << "a directory";
  std::filesystem::remove(path_);
  std::ofstream(path_, std::ios::binary) << std::string(kMaxKeysFileBytes + 1, '#');
  chmod(path_.c_str(), 0600);
  readKeysFile(path_, nameKeyOf("John Caller"), &read);
  EXPECT_EQ(read.problem, path_ + ": longer than 1 MiB, more than any keys file holds");
}

// Whoever could write the keys file could give a user a key of their own,
// and pass with its codes: a file of another user's, or one reached through
// a folder another user could change, is refused whatever its mode.
TEST_F(KeysFileOnDisk, AFileAnotherUserCouldHaveWrittenIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs the superuser to make";
  constexpr uid_t kOtherUser = 65534;
  struct Row {
    const char* sentence;
    std::string path;
    std::string why;
  };
  std::filesystem::create_directories(dir_ + "/open/inner");
  ASSERT_EQ(chmod((dir_ + "/open").c_str(), 0777), 0);
  std::filesystem::create_directories(dir_ + "/theirs");
  ASSERT_EQ(chown((dir_ + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
  const Row rows[] = {
      {"another user's file", path_, "is another user's file"},
      {"a folder on the way others may write", dir_ + "/open/inner/tolvane.keys",
       "lies under " + dir_ + "/open, a directory other users may write"},
      {"a folder another user owns", dir_ + "/theirs/tolvane.keys",
       "lies in a directory another user owns"},
      {"a link by the file's name that another user owns", dir_ + "/linked.keys",
       "is a symbolic link another user owns"},
  };
  write(0600);
  for (const char* copy : {"/open/inner/tolvane.keys", "/theirs/tolvane.keys"})
    std::filesystem::copy_file(path_, dir_ + copy);
  std::filesystem::create_symlink(path_, dir_ + "/linked.keys");
  ASSERT_EQ(lchown((dir_ + "/linked.keys").c_str(), kOtherUser, kOtherUser), 0);
  std::filesystem::create_symlink("tolvane.keys", dir_ + "/own.keys");
  ASSERT_EQ(chown(path_.c_str(), kOtherUser, kOtherUser), 0);
  for (const Row& row : rows) {
    KeysFileRead read;
    readKeysFile(row.path, nameKeyOf("John Caller"), &read);
    EXPECT_FALSE(read.found) << row.sentence;
    EXPECT_EQ(read.problem, row.path + ": " + row.why +
                                "; the gate takes its keys only from a file of its own user's "
                                "or root's, in folders no one else may change")
        << row.sentence;
  }
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  KeysFileRead read;
  readKeysFile(path_, nameKeyOf("John Caller"), &read);
  EXPECT_TRUE(read.found) << "root's own: " << read.problem;
  readKeysFile(dir_ + "/own.keys", nameKeyOf("John Caller"), &read);
  EXPECT_TRUE(read.found) << "through a link of root's own: " << read.problem;
}

}  // namespace
