// Idle baseline: the key-wait loop as it literally reads, with nothing but
// non-blocking polls. Each pass asks the keyboard for a key, then the line
// for its carrier and a waiting byte, and goes round again at once; it
// never ends by itself. One byte "R" on the line says the loop runs.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

int main() {
  const char* path = getenv("TOLVANE_COM1");
  if (path == nullptr) return 2;
  const int line = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (line < 0) return 2;
  termios raw{};
  if (tcgetattr(line, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(line, TCSANOW, &raw);
  }
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  if (write(line, "R", 1) != 1) return 2;
  char byte;
  for (;;) {
    // pollKey: take a key if one waits.
    pollfd key{0, POLLIN, 0};
    if (poll(&key, 1, 0) > 0 && read(0, &byte, 1) < 0) return 1;
    // inputWaiting: the carrier (the line still up), then a waiting byte.
    pollfd wire{line, POLLIN, 0};
    if (poll(&wire, 1, 0) > 0 && !(wire.revents & POLLIN)) return 0;
  }
}
