// On Windows the choice can move the console's output to standard error
// (or nowhere) when the caller's line is the door's standard streams; the
// keyboard stays the console's.
#include <string>

#include "platform/line_choice.h"
#include "platform/win32/win32_platform.h"
#include "terminal/line_name.h"

void chooseLine(int port, const std::string& line, bool socketOnly) {
  setHandedOverLine(port, line, socketOnly);
  retargetConsole();
}
