// Only the two exact words are special: any other value is a file, so a
// sysop's unusual path is used as written.
#include "platform/console_target.h"

#include <cstdlib>
#include <string>

ConsoleOutput consoleOutputFor(bool stdioLine, bool stderrIsTheLine, std::string* path) {
  const char* value = std::getenv("TOLVANE_CONSOLE");
  const std::string named = value != nullptr ? value : "";
  if (named == "stderr") return ConsoleOutput::kStandardError;
  if (named == "none") return ConsoleOutput::kNowhere;
  if (!named.empty()) {
    *path = named;
    return ConsoleOutput::kFile;
  }
  if (!stdioLine) return ConsoleOutput::kStandardOutput;
  const char* node = std::getenv("SBBSNODE");
  if (stderrIsTheLine || (node != nullptr && *node != '\0')) return ConsoleOutput::kNowhere;
  return ConsoleOutput::kStandardError;
}
