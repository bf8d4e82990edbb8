// A screen is named by the line it was read from, which a shifted file
// moves: "line 6" for a prompt screen says that the lines above it shifted.
#include "run/config_check.h"

#include <string>

#include "base/shown_text.h"
#include "base/text.h"
#include "files/file_probe.h"

namespace {

std::string lineOf(const std::string& cfgName, int32_t line) {
  return shownPath(cfgName) + " line " + std::to_string(line) + ": ";
}

}  // namespace

std::string triesProblem(const DoorConfig& config, const std::string& cfgName) {
  if (config.triesLine == 0) return "";
  return lineOf(cfgName, config.triesLine) + shownPath(trimmed(config.triesWritten, " \t")) +
         " does not fit as the number of tries: write 0 to 32767";
}

bool displayFilesOpen(const DoorConfig& config, const std::string& cfgName, std::string* missing) {
  struct Screen {
    const std::string& path;
    int32_t line;
  };
  const Screen screens[] = {
      {config.promptFiles[1], config.promptLines[1]},
      {config.promptFiles[2], config.promptLines[2]},
      {config.promptFiles[3], config.promptLines[3]},
      {config.accessFiles[1], config.accessLines[1]},
      {config.accessFiles[2], config.accessLines[2]},
      {config.accessFiles[3], config.accessLines[3]},
  };
  for (const Screen& screen : screens) {
    if (probe(screen.path) != 0) continue;
    const RunTimeError* failure = probeOpenError();
    if (failure != nullptr) {
      const std::string named = screen.path.empty() ? "an empty line" : shownPath(screen.path);
      *missing = lineOf(cfgName, screen.line) + named + ": " + failure->message();
    }
    return false;
  }
  return true;
}
