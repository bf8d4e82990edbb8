// Bytes shown in a test's or fuzz target's report: printable ASCII as it
// stands, every other byte as <XX>, so that a failure message shows line
// ends, NULs and 0xFF for what they are. One copy for the in-process tests,
// the end-to-end harness and the fuzz targets alike.
#pragma once

#include <cstdio>
#include <string>

inline std::string printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    }
  }
  return shown;
}
