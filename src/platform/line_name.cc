// Only the exact words and prefixes are special: anything else is a device
// name, so a sysop's unusual device path is opened as written.
#include "platform/line_name.h"

#include <cstdlib>
#include <utility>

namespace {

bool parseNumber(const std::string& digits, int maxDigits, uint64_t* number) {
  if (digits.empty() || digits.size() > static_cast<size_t>(maxDigits)) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *number = value;
  return true;
}

}  // namespace

bool lineNameFor(int port, const std::string& defaultDevice, int maxDigits, const char* numberKind,
                 LineName* name, std::string* reason) {
  const std::string com = "COM" + std::to_string(port);
  if (port < 1) {
    *reason = com + ": no such port";
    return false;
  }
  const std::string var = "TOLVANE_" + com;
  const char* value = std::getenv(var.c_str());
  std::string text = value != nullptr ? value : "";
  if (text.empty()) {
    if (defaultDevice.empty()) {
      *reason = com + ": no device for this port (set " + var + ")";
      return false;
    }
    text = defaultDevice;
  }
  name->text = text;
  if (text == "stdio") {
    name->mapping = LineMapping::kStdio;
    return true;
  }
  const std::pair<const char*, LineMapping> prefixes[] = {{"fd:", LineMapping::kNumbered},
                                                          {"telnet:", LineMapping::kTelnet}};
  for (const auto& [prefix, mapping] : prefixes) {
    const std::string p = prefix;
    if (text.compare(0, p.size(), p) != 0) continue;
    name->mapping = mapping;
    if (!parseNumber(text.substr(p.size()), maxDigits, &name->number)) {
      *reason = com + " (" + text + "): not a " + numberKind + " number";
      return false;
    }
    return true;
  }
  name->mapping = LineMapping::kPath;
  return true;
}
