// Echo is switched off on standard input's terminal for the read and on
// again after it; a signal that ends the program puts it back first.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "programs/quiet_input.h"

namespace {

termios saved{};
volatile sig_atomic_t echoOff = 0;

// Back to the terminal's own modes; what was typed meanwhile stays for the
// next read.
void restoreEcho() {
  if (echoOff) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  echoOff = 0;
}

void onSignal(int number) {
  restoreEcho();
  signal(number, SIG_DFL);
  raise(number);
}

bool readLine(std::string* line) {
  line->clear();
  for (;;) {
    const int c = std::fgetc(stdin);
    if (c == EOF) return !line->empty();
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool outputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool errorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool readQuietLine(const char* prompt, std::string* line) {
  // Echo goes off before the prompt shows: a password typed the moment the
  // prompt appears must never be echoed, nor be flushed away with what was
  // typed before the question.
  termios quiet{};
  if (tcgetattr(STDIN_FILENO, &saved) == 0) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(number, onSignal);
    quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const bool read = readLine(line);
  restoreEcho();
  if (!read) std::fputs("\n", stderr);
  return read;
}

bool readPlainLine(std::string* line) {
  if (!readLine(line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}
