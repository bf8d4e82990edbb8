// The state file on Windows: LockFileEx over the whole file, shared with
// every process that opens it. Taking the lock is tried again every few
// milliseconds, so that a holder that hangs costs at most the bound. A link
// by the file's name is refused (openOwnFile).
#include <windows.h>

#include <string>

#include "platform/state_file.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr int kLockTries = 100;
constexpr DWORD kLockPauseMs = 5;  // 100 x 5 ms: half a second
// A file set aside while its lock was waited for is let go and the new one
// opened; a file that keeps being replaced is given up on.
constexpr int kOpenTries = 4;

std::string reason(const char* what) {
  const DWORD error = GetLastError();
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof text, nullptr);
  std::string why = text;
  while (!why.empty() && (why.back() == '\r' || why.back() == '\n' || why.back() == '.'))
    why.pop_back();
  if (why.empty()) why = "error " + std::to_string(error);
  return std::string(what) + ": " + why;
}

HANDLE fileOf(StateFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// "" once the lock is held, or why not.
std::string takeLock(HANDLE file) {
  for (int tries = 0;; ++tries) {
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
      return "";
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || tries + 1 >= kLockTries) {
      return error == ERROR_LOCK_VIOLATION ? std::string("is held locked by another program")
                                           : reason("cannot be locked");
    }
    Sleep(kLockPauseMs);
  }
}

HANDLE openStateFile(const std::string& path, DWORD disposition, std::string* why) {
  std::string refused;
  HANDLE file = openOwnFile(path, GENERIC_READ | GENERIC_WRITE, disposition, &refused);
  if (file == INVALID_HANDLE_VALUE) {
    *why = "cannot be opened: " + refused;
    return INVALID_HANDLE_VALUE;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    *why = "is not a file";
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// True when `file` is still the file at `path`: a gate that found it
// corrupt may have set it aside while this one waited for its lock.
bool stillThere(HANDLE file, const std::string& path) {
  HANDLE named = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION held{};
  BY_HANDLE_FILE_INFORMATION there{};
  const bool same =
      GetFileInformationByHandle(file, &held) && GetFileInformationByHandle(named, &there) &&
      held.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
      held.nFileIndexHigh == there.nFileIndexHigh && held.nFileIndexLow == there.nFileIndexLow;
  CloseHandle(named);
  return same;
}

}  // namespace

std::string stateFileOpenLocked(const std::string& path, StateFileHandle* handle) {
  for (int attempt = 0;; ++attempt) {
    std::string why;
    HANDLE file = openStateFile(path, OPEN_ALWAYS, &why);
    if (file == INVALID_HANDLE_VALUE) return why;
    why = takeLock(file);
    if (why.empty() && stillThere(file, path)) {
      *handle = reinterpret_cast<StateFileHandle>(file);
      return "";
    }
    CloseHandle(file);
    if (!why.empty()) return why;
    if (attempt + 1 >= kOpenTries) return "is replaced again and again by another program";
  }
}

std::string stateFileRead(StateFileHandle handle, size_t limit, std::string* text) {
  HANDLE file = fileOf(handle);
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return reason("cannot be read");
  std::string read;
  char buffer[65536];
  while (read.size() <= limit) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return reason("cannot be read");
    if (got == 0) break;
    read.append(buffer, got);
  }
  if (read.size() > limit + 1) read.resize(limit + 1);
  *text = read;
  return "";
}

std::string stateFileReplace(StateFileHandle handle, const std::string& text) {
  HANDLE file = fileOf(handle);
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return reason("cannot be written");
  size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                   nullptr) ||
        put == 0)
      return reason("cannot be written");
    done += put;
  }
  if (!SetEndOfFile(file)) return reason("cannot be written");
  return "";
}

// Every opener shares deletion, so the file can be renamed while this
// process holds it and its lock.
std::string stateFileSetAside(StateFileHandle* handle, const std::string& path,
                              const std::string& asidePath) {
  if (!MoveFileExA(path.c_str(), asidePath.c_str(), MOVEFILE_REPLACE_EXISTING))
    return reason("cannot be set aside");
  std::string why;
  HANDLE file = openStateFile(path, CREATE_NEW, &why);
  if (file == INVALID_HANDLE_VALUE) return why;
  why = takeLock(file);
  if (!why.empty()) {
    CloseHandle(file);
    return why;
  }
  stateFileClose(*handle);
  *handle = reinterpret_cast<StateFileHandle>(file);
  return "";
}

void stateFileClose(StateFileHandle handle) {
  HANDLE file = fileOf(handle);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}

std::string stateDirectoryProblem(const std::string& directory) {
  const DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return reason("cannot be found");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "is not a directory";
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a symbolic link or a junction";
  return "";
}
