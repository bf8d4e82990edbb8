// On Windows the choice can move the console's output to standard error
// (or nowhere) when the caller's line is the door's standard streams; the
// keyboard stays the console's. Standard input and output are the handles
// GetStdHandle gives, by whatever number they are named.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "line/line_choice.h"
#include "line/line_name.h"
#include "line/win32/line_win32.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr LineNumbers kHandles{18, "handle"};

// The run's choice, once it is made.
bool made = false;
LineChoice chosen;

// Windows ignores a handle value's two low bits: 9 is handle 8.
bool isStdHandle(uintptr_t handle) {
  const uintptr_t in = reinterpret_cast<uintptr_t>(GetStdHandle(STD_INPUT_HANDLE));
  const uintptr_t out = reinterpret_cast<uintptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
  const uintptr_t tags = 3;
  return (handle & ~tags) != 0 &&
         ((handle & ~tags) == (in & ~tags) || (handle & ~tags) == (out & ~tags));
}

bool takesStdio(const LineName& name) {
  switch (name.mapping) {
    case LineMapping::kStdio:
      return true;
    case LineMapping::kNumbered:
    case LineMapping::kNumberedSocket:
    case LineMapping::kTelnet:
      return isStdHandle(static_cast<uintptr_t>(name.number));
    case LineMapping::kPath:
    case LineMapping::kTcp:
      return false;
  }
  return false;
}

}  // namespace

bool nameLine(int port, LineName* name, std::string* reason) {
  return lineNameFor(port, chosen, "\\\\.\\COM" + std::to_string(port), kHandles, name, reason);
}

void chooseLine(const LineChoice& choice) {
  chosen = choice;
  made = true;
}

std::string chosenLineText() {
  LineName name;
  std::string reason;
  if (!made || chosen.port < 1 || !nameLine(chosen.port, &name, &reason)) return "";
  return lineAssignment(chosen.port, name);
}

int chosenLineDescriptor() { return -1; }

bool chosenLineIsDefault() {
  LineName name;
  std::string reason;
  return made && chosen.port >= 1 && nameLine(chosen.port, &name, &reason) &&
         name.source == kDefaultLineSource;
}

void forgetLineChoice() {
  chosen = LineChoice{};
  made = false;
}

bool lineTakesStdio() {
  return runLineTakesStdio(made ? &chosen : nullptr, _environ, nameLine, takesStdio);
}

// Windows keeps the run in one process: nothing is given up.
void giveUpChosenLine(int64_t) {}
