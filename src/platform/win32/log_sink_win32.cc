// The run's record on Windows: a file only. It is opened with append access
// alone (FILE_APPEND_DATA), under which every write goes to the end of the
// file as it is at that moment, so the one WriteFile of the whole line
// cannot land among another node's bytes. A link by the file's name is
// refused (openOwnFile). Windows has no syslog.
#include <windows.h>

#include <string>

#include "base/shown_text.h"
#include "platform/log_sink.h"
#include "platform/win32/win32_platform.h"

WallTime wallClockNow() {
  WallTime wall;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  wall.year = local.wYear;
  wall.month = local.wMonth;
  wall.day = local.wDay;
  wall.hour = local.wHour;
  wall.minute = local.wMinute;
  wall.second = local.wSecond;
  // The bias is UTC minus local time, in minutes.
  TIME_ZONE_INFORMATION zone{};
  const DWORD which = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which != TIME_ZONE_ID_INVALID) wall.utcOffsetMinutes = static_cast<int>(-bias);
  return wall;
}

namespace {

HANDLE openLogFile(const std::string& path, std::string* why) {
  return openOwnFile(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, why);
}

}  // namespace

// The file made ready for the run, kept open to the end of the process, so
// a log renamed while the gate waits still gets the line in the file the
// run began with.
namespace {
struct KeptLog {
  std::string path;
  HANDLE file = INVALID_HANDLE_VALUE;
} kept;
}  // namespace

void makeLogFile(const std::string& path) {
  if (kept.file != INVALID_HANDLE_VALUE) CloseHandle(kept.file);
  std::string why;
  kept = KeptLog{path, openLogFile(path, &why)};
}

// Nothing to connect: there is no system log.
void connectSystemLog() {}

bool appendLogLine(const std::string& path, const std::string& line, std::string* reason) {
  std::string why;
  const bool keptOpen = kept.file != INVALID_HANDLE_VALUE && kept.path == path;
  const HANDLE file = keptOpen ? kept.file : openLogFile(path, &why);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = shownPath(path) + ": " + why;
    return false;
  }
  const std::string record = line + "\r\n";
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  const DWORD error = GetLastError();
  if (!keptOpen) CloseHandle(file);
  if (ok && written == record.size()) return true;
  *reason = shownPath(path) + ": " +
            (ok ? std::string("the line was cut short") : systemErrorText(error));
  return false;
}

bool systemLogLine(const std::string&, LogWeight, std::string* reason) {
  *reason = "TOLVANE_LOG=syslog: Windows has no syslog; name a file instead";
  return false;
}
