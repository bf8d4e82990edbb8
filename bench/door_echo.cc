// Echo baseline at the door's own limit: exactly the work the door does for
// each key of an attempt, and nothing else. It waits on the keyboard
// (standard input) and the caller's line at once, takes the byte the line
// has, and answers it as the door does: a letter with the mask on the line
// and then on the console, a backspace with backspace, space, backspace on
// the console and then on the line. One byte "R" says it is listening.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

int main() {
  const char* path = getenv("TOLVANE_COM1");
  if (path == nullptr) return 2;
  const int line = open(path, O_RDWR | O_NOCTTY);
  if (line < 0) return 2;
  termios raw{};
  if (tcgetattr(line, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(line, TCSANOW, &raw);
  }
  if (write(line, "R", 1) != 1) return 2;
  char byte;
  for (;;) {
    pollfd watch[2] = {{0, POLLIN, 0}, {line, POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) return 1;
    // A key on the keyboard is taken and echoed like one from the line.
    const int from = (watch[0].revents & POLLIN) ? 0 : line;
    if (read(from, &byte, 1) != 1) return 0;
    if (byte == '\b') {
      if (write(1, "\b \b", 3) < 0 || write(line, "\b \b", 3) < 0) return 1;
    } else {
      if (write(line, "*", 1) < 0 || write(1, "*", 1) < 0) return 1;
    }
  }
}
