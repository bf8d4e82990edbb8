// On Windows the choice can move the console's output to standard error
// (or nowhere) when the caller's line is the door's standard streams; the
// keyboard stays the console's. Standard input and output are the handles
// GetStdHandle gives, by whatever number they are named.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/line_choice.h"
#include "platform/win32/line_win32.h"
#include "platform/win32/win32_platform.h"
#include "terminal/line_name.h"

namespace {

// Windows ignores a handle value's two low bits: 9 is handle 8.
bool isStdHandle(uintptr_t handle) {
  const uintptr_t in = reinterpret_cast<uintptr_t>(GetStdHandle(STD_INPUT_HANDLE));
  const uintptr_t out = reinterpret_cast<uintptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
  const uintptr_t tags = 3;
  return (handle & ~tags) != 0 &&
         ((handle & ~tags) == (in & ~tags) || (handle & ~tags) == (out & ~tags));
}

bool takesStdio(const LineName& name) {
  return name.mapping == LineMapping::kStdio ||
         ((name.mapping == LineMapping::kNumbered || name.mapping == LineMapping::kTelnet) &&
          isStdHandle(static_cast<uintptr_t>(name.number)));
}

}  // namespace

bool nameLine(int port, LineName* name, std::string* reason) {
  return lineNameFor(port, "\\\\.\\COM" + std::to_string(port), 18, "handle", name, reason);
}

void chooseLine(int port, const std::string& handedOver, bool socketOnly) {
  setHandedOverLine(port, handedOver, socketOnly);
  retargetConsole();
}

bool lineTakesStdio() { return runLineTakesStdio(_environ, nameLine, takesStdio); }
