// Only the exact words and prefixes are special: anything else is a device
// name, so a sysop's unusual device path is opened as written.
#include "line/line_name.h"

#include <utility>

#include "base/text.h"
#include "platform/process.h"

namespace {

// A door information file gives the port as a 16-bit number.
constexpr int kHighestPort = 32767;

// The n of an entry "TOLVANE_COMn=...", its name in any case (Windows reads
// its variables case-blind; on POSIX the platform's own reading of the
// variable decides). A number with a leading zero names no port: the door
// reads TOLVANE_COM5, never TOLVANE_COM05.
bool portOfEntry(const char* entry, int* port) {
  const char prefix[] = "TOLVANE_COM";
  size_t at = 0;
  for (; prefix[at] != '\0'; ++at) {
    if (upperCased(entry[at]) != prefix[at]) return false;
  }
  if (entry[at] < '1' || entry[at] > '9') return false;
  int value = 0;
  for (; isDigit(entry[at]); ++at) {
    value = value * 10 + (entry[at] - '0');
    if (value > kHighestPort) return false;
  }
  if (entry[at] != '=') return false;
  *port = value;
  return true;
}

// "tcp:HOST:PORT": the port is behind the last colon, so an IPv6 host
// works in brackets ("tcp:[::1]:2323").
bool parseAddress(const std::string& address, LineName* name) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  uint64_t port = 0;
  if (host.empty() || !parseDigits(address.substr(colon + 1), 5, &port) || port < 1 || port > 65535)
    return false;
  name->host = host;
  name->number = port;
  return true;
}

// A line the door information file hands over, named as TOLVANE_COMn would
// name it. Its number is held to the platform's numbers as a variable's is.
bool nameHandedOver(int port, const LineChoice& chosen, LineNumbers numbers, LineName* name,
                    std::string* reason) {
  if (chosen.kind == LineHandedOver::kStdio) {
    name->mapping = LineMapping::kStdio;
    name->text = "stdio";
    return true;
  }
  name->mapping = chosen.kind == LineHandedOver::kSocket ? LineMapping::kNumberedSocket
                                                         : LineMapping::kNumbered;
  const std::string digits = std::to_string(chosen.handle);
  name->text = "fd:" + digits;
  if (chosen.handle < 0 ||
      !parseDigits(digits, static_cast<size_t>(numbers.maxDigits), &name->number)) {
    *reason = describeLine(port, *name) + ": not a " + numbers.kind + " number";
    return false;
  }
  return true;
}

// A variable's value.
bool nameFromText(int port, const std::string& text, LineNumbers numbers, LineName* name,
                  std::string* reason) {
  name->text = text;
  if (text == "stdio") {
    name->mapping = LineMapping::kStdio;
    return true;
  }
  if (text.compare(0, 4, "tcp:") == 0) {
    name->mapping = LineMapping::kTcp;
    if (!parseAddress(text.substr(4), name)) {
      *reason = describeLine(port, *name) + ": not an address as tcp:HOST:PORT";
      return false;
    }
    return true;
  }
  const std::pair<const char*, LineMapping> prefixes[] = {{"fd:", LineMapping::kNumbered},
                                                          {"telnet:", LineMapping::kTelnet}};
  for (const auto& [prefix, mapping] : prefixes) {
    const std::string p = prefix;
    if (text.compare(0, p.size(), p) != 0) continue;
    name->mapping = mapping;
    if (!parseDigits(text.substr(p.size()), static_cast<size_t>(numbers.maxDigits),
                     &name->number)) {
      *reason = describeLine(port, *name) + ": not a " + numbers.kind + " number";
      return false;
    }
    return true;
  }
  name->mapping = LineMapping::kPath;
  return true;
}

}  // namespace

bool lineNameFor(int port, const LineChoice& chosen, const std::string& defaultDevice,
                 LineNumbers numbers, LineName* name, std::string* reason) {
  const std::string com = "COM" + std::to_string(port);
  if (port < 1) {
    *reason = com + ": no such port";
    return false;
  }
  const std::string var = "TOLVANE_" + com;
  const std::string value = environmentValue(var.c_str());
  if (!value.empty()) {
    name->source = var;
    return nameFromText(port, value, numbers, name, reason);
  }
  if (port == chosen.port && chosen.kind != LineHandedOver::kComPort) {
    name->source = "drop file";
    return nameHandedOver(port, chosen, numbers, name, reason);
  }
  if (defaultDevice.empty()) {
    *reason = com + ": no device for this port (set " + var + ")";
    return false;
  }
  name->mapping = LineMapping::kPath;
  name->text = defaultDevice;
  name->source = kDefaultLineSource;
  return true;
}

std::string describeLine(int port, const LineName& name) {
  return "COM" + std::to_string(port) + " (" + name.text + ")";
}

std::string lineAssignment(int port, const LineName& name) {
  return "COM" + std::to_string(port) + " = " + name.text + " (" + name.source + ")";
}

bool someLineTakesStdio(char** environment, LineNaming nameFor, StdioRule takesStdio) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    int port = 0;
    if (!portOfEntry(*entry, &port)) continue;
    LineName name;
    std::string ignored;
    if (nameFor(port, &name, &ignored) && takesStdio(name)) return true;
  }
  return false;
}

bool runLineTakesStdio(const LineChoice* chosen, char** environment, LineNaming nameFor,
                       StdioRule takesStdio) {
  if (chosen == nullptr) return someLineTakesStdio(environment, nameFor, takesStdio);
  LineName name;
  std::string ignored;
  return chosen->port > 0 && nameFor(chosen->port, &name, &ignored) && takesStdio(name);
}
