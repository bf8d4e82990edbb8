// Cutting a text into the parts between its marks, for the small formats
// the door reads inside a line (a hash's fields, the lockout state's
// records). Every mark makes one more part, so "a,,b" is three parts and an
// empty text one empty part.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> splitAt(const std::string& text, char mark) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(mark, at);
    if (next == std::string::npos) break;
    parts.push_back(text.substr(at, next - at));
    at = next + 1;
  }
  parts.push_back(text.substr(at));
  return parts;
}
