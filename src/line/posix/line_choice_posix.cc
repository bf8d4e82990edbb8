// On POSIX the choice can move the console: a line on standard input and
// output takes the keyboard away from it and sends its text elsewhere, and
// makes SIGHUP the caller hanging up. Descriptors 0 and 1 are standard
// input and output, by whatever name they are given.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "line/line_choice.h"
#include "line/line_name.h"
#include "line/posix/line_posix.h"
#include "platform/posix/posix_platform.h"

namespace {

// Nine digits keep a number at 999999999 or below, which fits an int, so giveUpChosenLine can
// narrow it without loss.
constexpr LineNumbers kDescriptors{9, "descriptor"};

// The run's choice, once it is made.
bool made = false;
LineChoice chosen;

// fd:0 and telnet:1 count as standard input or output just as "stdio" does; fd:2 does not.
bool takesStdio(const LineName& name) {
  switch (name.mapping) {
    case LineMapping::kStdio:
      return true;
    case LineMapping::kNumbered:
    case LineMapping::kNumberedSocket:
    case LineMapping::kTelnet:
      return name.number <= 1;
    case LineMapping::kPath:
    case LineMapping::kTcp:
      return false;
  }
  return false;
}

}  // namespace

// Port 1 defaults to /dev/ttyS0 and port 4 to /dev/ttyS3. Port 5 gets an empty default, so it has
// a line only through its variable or a hand-over.
bool nameLine(int port, LineName* name, std::string* reason) {
  const std::string device = port >= 1 && port <= 4 ? "/dev/ttyS" + std::to_string(port - 1) : "";
  return lineNameFor(port, chosen, device, kDescriptors, name, reason);
}

void chooseLine(const LineChoice& choice) {
  // Both assignments must come before lineTakesStdio, which reads them: with `made` still false it
  // would scan the whole environment instead of looking at this choice.
  chosen = choice;
  made = true;
  noteStdioLine(lineTakesStdio());
}

std::string chosenLineText() {
  LineName name;
  std::string reason;
  if (!made || chosen.port < 1 || !nameLine(chosen.port, &name, &reason)) return "";
  return lineAssignment(chosen.port, name);
}

void giveUpChosenLine(int64_t keep) {
  LineName name;
  std::string reason;
  if (!made || chosen.port < 1 || !nameLine(chosen.port, &name, &reason)) return;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  auto release = [null, keep](int fd) {
    if (fd == keep) return;
    // Descriptors 0 and 1 are pointed at /dev/null instead of closed, so that a later open is not
    // given their numbers. The copies dup2 makes do not carry O_CLOEXEC. Descriptor 2 is left
    // alone.
    if (fd <= 1 && null >= 0) {
      dup2(null, fd);
    } else if (fd > 2) {
      close(fd);
    }
  };
  // With a `keep` of 1, descriptor 0 goes to /dev/null and 1 stays as it is.
  if (name.mapping == LineMapping::kStdio) {
    release(0);
    release(1);
  } else if (name.mapping != LineMapping::kPath && name.mapping != LineMapping::kTcp) {
    release(static_cast<int>(name.number));
  }
  if (null >= 0) close(null);
}

int chosenLineDescriptor() {
  LineName name;
  std::string reason;
  if (!made || chosen.port < 1 || !nameLine(chosen.port, &name, &reason)) return -1;
  switch (name.mapping) {
    case LineMapping::kNumbered:
    case LineMapping::kNumberedSocket:
    case LineMapping::kTelnet:
      return name.number <= static_cast<uint64_t>(INT_MAX) ? static_cast<int>(name.number) : -1;
    case LineMapping::kStdio:
    case LineMapping::kPath:
    case LineMapping::kTcp:
      return -1;
  }
  return -1;
}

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
  return runLineTakesStdio(made ? &chosen : nullptr, environ, nameLine, takesStdio);
}
