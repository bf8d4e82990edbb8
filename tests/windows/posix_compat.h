// What the door's in-process tests take from POSIX and MinGW lacks, for
// their Windows build only (forced in ahead of every test source): a fresh
// private directory from a name pattern, the longest file name, and
// setting an environment variable.
// "/tmp/name-XXXXXX" becomes "\tmp\name-abc123" on the current drive, its
// parent made when missing; tests/windows/run.sh runs the tests from C:\.
#pragma once

#ifdef _WIN32

#include <direct.h>
#include <errno.h>
#include <limits.h>
#include <process.h>
#include <string.h>
#include <windows.h>

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

// The environment, as the tests set and clear a variable.
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Backslashes, so that Wine cannot take the name for one of its host's.
inline char* mkdtemp(char* pattern) {
  const size_t length = strlen(pattern);
  if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  for (char* c = pattern; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  char* last = strrchr(pattern, '\\');
  if (last != nullptr && last != pattern) {
    *last = '\0';
    _mkdir(pattern);
    *last = '\\';
  }
  static unsigned counter = 0;
  const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned value =
        static_cast<unsigned>(_getpid()) * 7919u + GetTickCount() + ++counter * 104729u;
    for (size_t i = length - 6; i < length; ++i) {
      pattern[i] = digits[value % 36];
      value /= 36;
    }
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

#endif
