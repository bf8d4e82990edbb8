// Node numbers are compared as numbers, so "02" in a file is node 2.
#include "run/node_check.h"

#include <cstdint>
#include <string>

#include "caller/run_log.h"
#include "files/drop_lines.h"
#include "platform/process.h"

namespace {

// The digits without leading zeros, or empty when `text` is no node number
// (1 to 9 digits, not all zeros).
std::string nodeNumber(const std::string& text) {
  int32_t value = 0;
  if (!smallNumber(text, &value) || value == 0) return "";
  return std::to_string(value);
}

}  // namespace

std::string nodeFromEnvironment(std::string* problem) {
  const std::string value = environmentValue("TOLVANE_NODE");
  if (value.empty()) return "";
  const std::string node = nodeNumber(value);
  if (node.empty()) *problem = "TOLVANE_NODE=" + value + " is not a node number";
  return node;
}

void noteScriptNode() {
  std::string problem;
  const std::string node = nodeFromEnvironment(&problem);
  if (!node.empty()) noteLogCaller(node, "");
}

bool fileOfAnotherNode(DropFormat format, const DoorInfo& info, const std::string& node) {
  if (info.node.empty()) return info.nodeLine;
  if (format == DropFormat::kDorinfoDef && info.node == "1") return false;
  return nodeNumber(info.node) != node;
}
