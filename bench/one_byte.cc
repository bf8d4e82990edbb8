// Start-up baseline: a program that opens the caller's line and writes one
// byte to it, the least any program must do before a caller sees anything.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main() {
  const char* path = getenv("TOLVANE_COM1");
  if (path == nullptr) return 2;
  const int line = open(path, O_WRONLY | O_NOCTTY);
  if (line < 0) return 2;
  return write(line, "\x1b", 1) == 1 ? 0 : 1;
}
