// The state file on Windows: a lock held through another handle (as another
// node's gate holds it) is given up on within the bound, and is free again
// once let go; a rewrite replaces the whole file; a corrupt file set aside
// leaves a new one that another opener finds; a link by its name is
// refused where the system lets the test make one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "platform/state_file.h"

namespace {

std::string tempPath() {
  char dir[MAX_PATH];
  char path[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  GetTempFileNameA(dir, "tvl", 0, path);
  return path;
}

TEST(StateFileWin32, ALockHeldThroughAnotherHandleIsGivenUpOnAndFreedAgain) {
  const std::string path = tempPath();
  StateFileHandle first = 0;
  ASSERT_EQ(stateFileOpenLocked(path, &first), "");
  StateFileHandle second = 0;
  EXPECT_EQ(stateFileOpenLocked(path, &second), "is held locked by another program");
  EXPECT_EQ(stateFileReplace(first, std::string(100, 'a')), "");
  EXPECT_EQ(stateFileReplace(first, "b"), "");
  stateFileClose(first);
  ASSERT_EQ(stateFileOpenLocked(path, &second), "");
  std::string text;
  EXPECT_EQ(stateFileRead(second, 10, &text), "");
  EXPECT_EQ(text, "b");
  stateFileClose(second);
  DeleteFileA(path.c_str());
}

TEST(StateFileWin32, AFileSetAsideLeavesANewOneInItsPlace) {
  const std::string path = tempPath();
  StateFileHandle handle = 0;
  ASSERT_EQ(stateFileOpenLocked(path, &handle), "");
  ASSERT_EQ(stateFileReplace(handle, "old"), "");
  const std::string aside = path + ".corrupt";
  ASSERT_EQ(stateFileSetAside(&handle, path, aside), "");
  EXPECT_EQ(stateFileReplace(handle, "new"), "");
  stateFileClose(handle);
  for (const auto& [file, text] : {std::pair{path, "new"}, std::pair{aside, "old"}}) {
    ASSERT_EQ(stateFileOpenLocked(file, &handle), "") << file;
    std::string read;
    EXPECT_EQ(stateFileRead(handle, 10, &read), "");
    EXPECT_EQ(read, text) << file;
    stateFileClose(handle);
  }
  DeleteFileA(path.c_str());
  DeleteFileA(aside.c_str());
}

TEST(StateFileWin32, ALinkByItsNameIsRefused) {
  const std::string target = tempPath();
  const std::string link = target + ".link";
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0x2 /* unprivileged */) &&
      !CreateSymbolicLinkA(link.c_str(), target.c_str(), 0)) {
    DeleteFileA(target.c_str());
    GTEST_SKIP() << "this system lets the test make no symbolic link";
  }
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    DeleteFileA(link.c_str());
    DeleteFileA(target.c_str());
    GTEST_SKIP() << "this system shows its links as no reparse point (Wine)";
  }
  StateFileHandle handle = 0;
  EXPECT_EQ(stateFileOpenLocked(link, &handle),
            "cannot be opened: is a symbolic link or a junction");
  DeleteFileA(link.c_str());
  DeleteFileA(target.c_str());
}

}  // namespace
