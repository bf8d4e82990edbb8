// The looks at text and files that tests on every side share: whether a
// capture holds a part, and a file's bytes as a whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A file's bytes as they stand, or "" when it cannot be read.
inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
