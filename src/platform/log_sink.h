// Where the record of a run goes: a file several nodes append to at once, or
// the system log. Each record is one line handed over in one piece, so lines
// of nodes that end together never interleave and none is lost. The line
// itself is built above the platform; this only stamps the time and writes.
#pragma once

#include <string>

// The wall clock in local time, with the zone's offset from UTC.
struct WallTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utcOffsetMinutes = 0;
};
WallTime wallClockNow();

// How a record is filed in the system log.
enum class LogWeight { kInfo, kNotice, kError };

// Appends `line` and a line end to the file at `path` (created when missing,
// readable by its owner only) as one write at the file's end. False, with
// `reason`, when the file cannot be opened or does not take the whole line.
bool appendLogLine(const std::string& path, const std::string& line, std::string* reason);

// Sends `line` to the system log under the authentication facility (on
// POSIX authpriv), ident "tolvane". False, with `reason`, where the platform
// has no such log.
bool systemLogLine(const std::string& line, LogWeight weight, std::string* reason);

// Makes ready what logRunLine will write to, for a process that by then
// may open no socket and make no file: the system log's connection is
// made now and kept; a file is opened now (made as appendLogLine makes it
// when it is missing) and kept open, and the line goes through that
// descriptor, so a log rotated during the run loses nothing. Answers the
// file's path, or "" when the record goes to no file.
std::string prepareRunLog();
// The platform's two parts of that.
void connectSystemLog();
void makeLogFile(const std::string& path);

// Hands `line` to the place TOLVANE_LOG names: "syslog" for the system log,
// anything else a file path; unset or empty, nothing is logged. True when
// the line went where it was to go or nowhere was named; false, with
// `reason`, when it could not.
bool logRunLine(const std::string& line, LogWeight weight, std::string* reason);
