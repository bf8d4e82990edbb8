// Only the two exact words are special: any other value is a file, so a
// sysop's unusual path is used as written.
#include "console/console_target.h"

#include <string>

#include "platform/process.h"

ConsoleOutput consoleOutputFor(bool stdioLine, bool stderrIsTheLine, std::string* path) {
  const std::string named = environmentValue("TOLVANE_CONSOLE");
  if (named == "stderr") return ConsoleOutput::kStandardError;
  if (named == "none") return ConsoleOutput::kNowhere;
  if (!named.empty()) {
    *path = named;
    return ConsoleOutput::kFile;
  }
  if (!stdioLine) return ConsoleOutput::kStandardOutput;
  if (stderrIsTheLine || !environmentValue("SBBSNODE").empty()) return ConsoleOutput::kNowhere;
  return ConsoleOutput::kStandardError;
}
