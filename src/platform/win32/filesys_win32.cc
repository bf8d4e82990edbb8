// The file system on Windows. Names written for DOS need no translating
// here: drive letters, backslashes and names in any case are Windows's own,
// and the system matches names without regard to case itself.
//  - A file is opened sharing reading, writing and deletion with everyone,
//    so a BBS that still holds SFDOORS.DAT open is no obstacle; only a
//    program that denies others reading makes it fail, as another
//    program's lock (70).
//  - Opening never blocks. What cannot be read as data (a directory, a
//    device, a pipe) still opens, and fails 75 at its first read.
//  - System error dialogs are off for the run (startPlatform), so a name on
//    an empty or missing drive fails like a missing directory (76).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/filesys.h"
#include "platform/win32/win32_platform.h"

namespace {

// Component names longer than this are refused by every Windows file system.
constexpr size_t kLongestName = 255;

struct FileSlot {
  bool used = false;
  HANDLE handle = INVALID_HANDLE_VALUE;  // none for a directory
  bool data = false;
};

// Handles are indexes into this table, from 1.
std::vector<FileSlot> table;

int errorFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_ACCESS_DENIED:
      return kPathFileAccessError;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kPermissionDenied;
    default:
      return kFileNotFound;
  }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

int addEntry(HANDLE handle, bool data) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i].used) {
      table[i] = {true, handle, data};
      return static_cast<int>(i) + 1;
    }
  }
  table.push_back({true, handle, data});
  return static_cast<int>(table.size());
}

FileSlot* entry(int handle) {
  if (handle < 1 || static_cast<size_t>(handle) > table.size()) return nullptr;
  FileSlot& file = table[static_cast<size_t>(handle) - 1];
  return file.used ? &file : nullptr;
}

}  // namespace

bool fsPathTooLong(const std::string& path) {
  size_t run = 0;
  for (char c : path) {
    run = isSeparator(c) ? 0 : run + 1;
    if (run > kLongestName) return true;
  }
  if (path.size() >= MAX_PATH) return true;
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // A full name that does not fit answers the size it would need.
  return length >= MAX_PATH;
}

int fsOpenForReading(const std::string& path, int* handle) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory refuses to open as a file; it is there all the same.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *handle = addEntry(INVALID_HANDLE_VALUE, false);
        return 0;
      }
    }
    return errorFor(error);
  }
  *handle = addEntry(file, GetFileType(file) == FILE_TYPE_DISK);
  return 0;
}

int fsRead(int handle, unsigned char* buffer, int capacity, int* count) {
  FileSlot* file = entry(handle);
  if (file == nullptr || !file->data) return kPathFileAccessError;
  DWORD got = 0;
  if (!ReadFile(file->handle, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
    // Another program's lock on the bytes asked for.
    return GetLastError() == ERROR_LOCK_VIOLATION ? kPermissionDenied : kPathFileAccessError;
  }
  *count = static_cast<int>(got);
  return 0;
}

int fsCreateEmpty(const std::string& path, std::string* why) {
  std::string refused;
  HANDLE file = openOwnFile(path, GENERIC_WRITE, OPEN_ALWAYS, &refused);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE) return kPathNotFound;
    if (why != nullptr) *why = refused;
    return kPathFileAccessError;
  }
  CloseHandle(file);
  return 0;
}

int fsPermissionBits(int) { return -1; }

// Windows keeps who may write a file in its access list, which a file
// inherits from its directory: the sysop's guide says to keep the gate's
// folders to the BBS's own account.
int fsOpenGuarded(const std::string& path, int* handle, std::string* why) {
  why->clear();
  return fsOpenForReading(path, handle);
}

int fsClose(int handle) {
  FileSlot* file = entry(handle);
  if (file == nullptr) return kPathFileAccessError;
  const bool closed = file->handle == INVALID_HANDLE_VALUE || CloseHandle(file->handle);
  *file = FileSlot{};
  return closed ? 0 : kPathFileAccessError;
}

std::string fsFullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}
