// The state file on Windows: a lock held through another handle (as another
// node's gate holds it) is given up on within the bound, and is free again
// once let go; a rewrite replaces the whole file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

}  // namespace
