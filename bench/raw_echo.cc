// Echo baseline: the least a program can do to echo a masked key on a raw
// line. It blocks in read(), and answers each byte with one write of what
// the door answers it with: a backspace with backspace, space, backspace,
// anything else with the mask "*". One byte "R" says it is listening.
#include <fcntl.h>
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
  while (read(line, &byte, 1) == 1) {
    const bool erase = byte == '\b';
    if (write(line, erase ? "\b \b" : "*", erase ? 3 : 1) < 0) return 1;
  }
  return 0;
}
