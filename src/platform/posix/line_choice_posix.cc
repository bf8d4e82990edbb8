// On POSIX the choice can move the console: a line on standard input and
// output takes the keyboard away from it and sends its text elsewhere, and
// makes SIGHUP the caller hanging up.
#include <string>

#include "platform/line_choice.h"
#include "platform/posix/posix_platform.h"
#include "terminal/line_name.h"

void chooseLine(int port, const std::string& line, bool socketOnly) {
  setHandedOverLine(port, line, socketOnly);
  const bool stdio = lineTakesStdio();
  noteStdioLine(stdio);
  retargetConsole();
}
