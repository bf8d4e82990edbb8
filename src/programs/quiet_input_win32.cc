// Echo is switched off in the console's input mode for the read and on
// again after it; Ctrl-C and Ctrl-Break put it back before the program ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "programs/quiet_input.h"

namespace {

HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }

DWORD saved = 0;
volatile LONG echoOff = 0;

void restoreEcho() {
  if (InterlockedExchange(&echoOff, 0) != 0) SetConsoleMode(input(), saved);
}

BOOL WINAPI onBreak(DWORD) {
  restoreEcho();
  return FALSE;
}

bool readLine(std::string* line) {
  line->clear();
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == EOF) return !line->empty();
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

bool inputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(input(), &mode) != 0;
}

bool outputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool errorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool readQuietLine(const char* prompt, std::string* line) {
  // Echo goes off before the prompt shows, as on POSIX.
  if (GetConsoleMode(input(), &saved) != 0) {
    SetConsoleCtrlHandler(onBreak, TRUE);
    if (SetConsoleMode(input(), saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0)
      InterlockedExchange(&echoOff, 1);
  }
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const bool read = readLine(line);
  restoreEcho();
  std::fputs("\n", stderr);
  return read;
}

bool readPlainLine(std::string* line) { return readLine(line); }
