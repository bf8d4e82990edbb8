/*
 * Builds directory names from environment variables and paths so that a file name can be appended
 * directly, since every non-empty result ends in a separator.
 */
#include "run/state_place.h"

#include <string>

#include "platform/process.h"

#ifndef TOLVANE_MACHINE_STATE_DIR
#define TOLVANE_MACHINE_STATE_DIR "/var/lib/tolvane"
#endif

namespace {

std::string withSeparator(std::string directory) {
  // Either slash counts as a separator, so "D:\GATE\" stays as it is while "/srv/gate" becomes
  // "/srv/gate/".
  if (directory.empty() || (directory.back() != '/' && directory.back() != '\\')) directory += '/';
  return directory;
}

}  // namespace

std::string stateDirectoryFromEnvironment() {
  const std::string dir = environmentValue("TOLVANE_STATE_DIR");
  // An unset variable must stay "", because withSeparator would turn it into "/", the root
  // directory.
  return dir.empty() ? "" : withSeparator(dir);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string machineStateDirectory() {
  const std::string chosen = environmentValue("TOLVANE_CODES_DIR");
  if (!chosen.empty()) return withSeparator(chosen);
#ifdef _WIN32
  const std::string programData = environmentValue("ProgramData");
  return withSeparator((programData.empty() ? "C:\\ProgramData" : programData) + "\\TOLVANE");
#else
  return withSeparator(TOLVANE_MACHINE_STATE_DIR);
#endif
}
