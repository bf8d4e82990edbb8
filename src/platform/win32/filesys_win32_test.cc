// The Win32 file system as the reader sees it: what opens, what a read
// gives, and which error number each refusal is.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/filesys.h"

namespace {

class FileSystemWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, base), 0u);
    dir_ = std::string(base) + "tolvane-fs-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount());
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr));
    write("f.txt", "hello");
  }
  void TearDown() override {
    for (HANDLE held : held_) CloseHandle(held);
    DeleteFileA((dir_ + "\\f.txt").c_str());
    RemoveDirectoryA((dir_ + "\\sub").c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  void write(const std::string& name, const std::string& bytes) {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::string path(const std::string& name) const { return dir_ + "\\" + name; }
  // Another program's handle on the file, kept for the rest of the test.
  HANDLE hold(const std::string& name, DWORD share) {
    HANDLE file = CreateFileA(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) held_.push_back(file);
    return file;
  }

  // "opened: <first read>" or "error N" for the open, then for the read.
  std::string openAndRead(const std::string& name) {
    int handle = -1;
    const int opened = fsOpenForReading(path(name), &handle);
    if (opened != 0) return "error " + std::to_string(opened);
    unsigned char buffer[64];
    int count = -1;
    const int read = fsRead(handle, buffer, sizeof buffer, &count);
    EXPECT_EQ(fsClose(handle), 0) << name;
    if (read != 0) return "opened, read error " + std::to_string(read);
    return "opened: " + std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
  }

  std::string dir_;
  std::vector<HANDLE> held_;
};

struct OpenCase {
  const char* says;
  std::string name;
  std::string gives;
};

// Each row: opening this name in the fixture gives that.
const OpenCase kOpenCases[] = {
    {"a file opens and reads as its bytes", "f.txt", "opened: hello"},
    {"Windows matches the name without regard to case", "F.TXT", "opened: hello"},
    {"a slash separates directories as a backslash does", "sub/../f.txt", "opened: hello"},
    {"a missing file is 53", "missing.txt", "error 53"},
    {"a missing directory is 76", "nodir\\f.txt", "error 76"},
    {"a directory opens but is no data: 75 at the read", "sub", "opened, read error 75"},
};

TEST_F(FileSystemWin32, OpenAndFirstRead) {
  for (const OpenCase& c : kOpenCases) EXPECT_EQ(openAndRead(c.name), c.gives) << c.says;
}

TEST_F(FileSystemWin32, ADeviceOpensButIsNoData) {
  int handle = -1;
  ASSERT_EQ(fsOpenForReading("NUL", &handle), 0);
  unsigned char buffer[8];
  int count = 0;
  EXPECT_EQ(fsRead(handle, buffer, sizeof buffer, &count), kPathFileAccessError);
  EXPECT_EQ(fsClose(handle), 0);
}

TEST_F(FileSystemWin32, AWriterThatLetsOthersReadIsNoObstacle) {
  // A BBS still writing SFDOORS.DAT, say.
  ASSERT_NE(hold("f.txt", FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(openAndRead("f.txt"), "opened: hello");
}

TEST_F(FileSystemWin32, AProgramThatDeniesReadingIsAnotherProgramsLock) {
  ASSERT_NE(hold("f.txt", FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(openAndRead("f.txt"), "error 70");
}

TEST_F(FileSystemWin32, ALockedRegionFailsTheReadWith70) {
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine does not hold other handles' reads to a region lock";
  }
  HANDLE other = hold("f.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED region{};
  ASSERT_TRUE(
      LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &region));
  EXPECT_EQ(openAndRead("f.txt"), "opened, read error 70");
}

TEST_F(FileSystemWin32, PathsTooLongForWindows) {
  EXPECT_FALSE(fsPathTooLong(path("f.txt")));
  EXPECT_TRUE(fsPathTooLong(path(std::string(256, 'n')))) << "a name over 255 characters";
  EXPECT_TRUE(fsPathTooLong(path(std::string(240, 'n') + "\\" + std::string(40, 'm'))))
      << "a whole path of MAX_PATH or more";
}

TEST_F(FileSystemWin32, HandlesThatAreNotOpen) {
  unsigned char buffer[8];
  int count = 0;
  EXPECT_EQ(fsRead(12345, buffer, sizeof buffer, &count), kPathFileAccessError);
  EXPECT_EQ(fsClose(12345), kPathFileAccessError);
}

}  // namespace
