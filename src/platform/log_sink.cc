// TOLVANE_LOG is read the same way on every platform; only the word
// "syslog" is special, so any other value is a file the sysop named.
#include "platform/log_sink.h"

#include <string>

#include "platform/process.h"

bool logRunLine(const std::string& line, LogWeight weight, std::string* reason) {
  const std::string target = environmentValue("TOLVANE_LOG");
  if (target.empty()) return true;
  if (target == "syslog") return systemLogLine(line, weight, reason);
  return appendLogLine(target, line, reason);
}

std::string prepareRunLog() {
  const std::string target = environmentValue("TOLVANE_LOG");
  if (target.empty()) return "";
  if (target == "syslog") {
    connectSystemLog();
    return "";
  }
  makeLogFile(target);
  return target;
}
