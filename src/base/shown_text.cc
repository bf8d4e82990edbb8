// Both forms keep the bytes that are plainly text and nothing else, so a
// hostile value is shown for what it is, without acting on the screen or
// the log that shows it.
#include "base/shown_text.h"

#include <cstdio>
#include <string>

#include "base/text.h"

namespace {

bool printableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

}  // namespace

std::string escapedText(const std::string& text, size_t limit) {
  std::string out;
  const size_t kept = text.size() < limit ? text.size() : limit;
  for (size_t i = 0; i < kept; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (printableAscii(c) && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  if (kept < text.size()) out += "...";
  return out;
}

std::string shownPath(const std::string& path) {
  size_t end = 0;
  while (end < path.size() && end < kShownPathBytes &&
         printableAscii(static_cast<unsigned char>(path[end])))
    ++end;
  return end == path.size() ? path : path.substr(0, end) + "...";
}

std::string shownUserName(const std::string& name) { return escapedText(trimmed(name, " "), 64); }
