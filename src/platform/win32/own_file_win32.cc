// Files the door writes or makes, on Windows. A reparse point by the file's
// name (a symbolic link, a junction) is opened as itself, never followed,
// and refused: a neighbour's link cannot send the log or the state file
// into someone else's file. What POSIX looks at besides (the file's owner,
// who may write its directory) Windows keeps in access lists that a file
// made here inherits from its directory; the sysop's guide says to keep the
// gate's directories to the BBS's own account.
#include <windows.h>

#include <string>

#include "platform/win32/win32_platform.h"

namespace {

std::string errorText(DWORD error) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 text, sizeof text, nullptr);
  std::string why = text;
  while (!why.empty() && (why.back() == '\r' || why.back() == '\n' || why.back() == '.'))
    why.pop_back();
  return why.empty() ? "error " + std::to_string(error) : why;
}

}  // namespace

HANDLE openOwnFile(const std::string& path, DWORD access, DWORD disposition, std::string* why) {
  HANDLE file =
      CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *why = errorText(error);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    *why = "is a symbolic link or a junction";
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}
