// WWIV's 32-line CHAIN.TXT as that host writes it for a remote caller on
// COM1 with ANSI and security level 50, LF line ends but for line 20 (the
// rate), which WWIV ends in CR LF: the one fixture the format's in-process
// tests and the hosts' end-to-end runs both start from.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The file with the given lines (counted from 1) changed, cut or padded to
// `count` lines.
inline std::string wwivChainTxt(const std::vector<std::pair<int, std::string>>& changes = {},
                                size_t count = 32) {
  std::vector<std::string> lines = {"1",
                                    "TESTER",
                                    "Test User",
                                    "",
                                    "30",
                                    "M",
                                    "      0.00",
                                    "01/02/24",
                                    "80",
                                    "25",
                                    "50",
                                    "0",
                                    "0",
                                    "1",
                                    "1",
                                    "    3600.00",
                                    "/bbs/gfiles/",
                                    "/bbs/data/",
                                    "/bbs/temp/log",
                                    "38400",
                                    "1",
                                    "Test BBS",
                                    "Sysop",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    "8N1",
                                    "38400",
                                    "1"};
  lines.resize(count);
  for (const auto& [line, text] : changes) lines[static_cast<size_t>(line - 1)] = text;
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i == 19 ? "\r\n" : "\n");
  return text;
}
