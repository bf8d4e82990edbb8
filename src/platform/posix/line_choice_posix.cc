// On POSIX the choice can move the console: a line on standard input and
// output takes the keyboard away from it and sends its text elsewhere, and
// makes SIGHUP the caller hanging up. Descriptors 0 and 1 are standard
// input and output, by whatever name they are given.
#include <unistd.h>

#include <string>

#include "platform/line_choice.h"
#include "platform/posix/line_posix.h"
#include "platform/posix/posix_platform.h"
#include "terminal/line_name.h"

namespace {

bool takesStdio(const LineName& name) {
  return name.mapping == LineMapping::kStdio ||
         ((name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kTelnet) &&
          name.number <= 1);
}

}  // namespace

bool nameLine(int port, LineName* name, std::string* reason) {
  const std::string device = port >= 1 && port <= 4 ? "/dev/ttyS" + std::to_string(port - 1) : "";
  return lineNameFor(port, device, 9, "descriptor", name, reason);
}

void chooseLine(int port, const std::string& handedOver, bool socketOnly) {
  setHandedOverLine(port, handedOver, socketOnly);
  const bool stdio = lineTakesStdio();
  noteStdioLine(stdio);
  retargetConsole();
}

bool lineTakesStdio() { return runLineTakesStdio(environ, nameLine, takesStdio); }
