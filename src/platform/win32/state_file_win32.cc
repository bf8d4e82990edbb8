// The state file on Windows: LockFileEx over the whole file, shared with
// every process that opens it. Taking the lock is tried again every few
// milliseconds, so that a holder that hangs costs at most the bound.
#include <windows.h>

#include <string>

#include "platform/state_file.h"

namespace {

constexpr int kLockTries = 100;
constexpr DWORD kLockPauseMs = 5;  // 100 x 5 ms: half a second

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

}  // namespace

std::string stateFileOpenLocked(const std::string& path, StateFileHandle* handle) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return reason("cannot be opened");
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return "is not a file";
  }
  for (int tries = 0;; ++tries) {
    OVERLAPPED whole{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || tries + 1 >= kLockTries) {
      const std::string why = error == ERROR_LOCK_VIOLATION
                                  ? std::string("is held locked by another program")
                                  : reason("cannot be locked");
      CloseHandle(file);
      return why;
    }
    Sleep(kLockPauseMs);
  }
  *handle = reinterpret_cast<StateFileHandle>(file);
  return "";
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

void stateFileClose(StateFileHandle handle) {
  HANDLE file = fileOf(handle);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(file);
}
