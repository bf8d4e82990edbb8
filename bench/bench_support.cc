// The drivers' shared pieces; see bench_support.h.
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

std::string ansiScreen(size_t bytes, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&](uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % below;
  };
  static const char kArt[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xC4\xCD\xBA\xC9\xBB\xC8\xBC";
  std::string text;
  text.reserve(bytes + 16);
  for (int lineNo = 0; text.size() < bytes; ++lineNo) {
    std::string line;
    if (lineNo % 25 == 24) {
      const size_t length = 1000 + next(5000);
      while (line.size() < length) {
        line += "\x1b[" + std::to_string(1 + next(24)) + ";" + std::to_string(1 + next(80)) + "H";
        line += "\x1b[" + std::to_string(30 + next(8)) + ";" + std::to_string(40 + next(8)) + "m";
        const uint32_t run = 4 + next(40);
        for (uint32_t i = 0; i < run; ++i) line += kArt[next(sizeof kArt - 1)];
      }
    } else {
      line += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + "m";
      const uint32_t length = 8 + next(62);
      for (uint32_t i = 0; i < length; ++i) {
        line += next(6) == 0 ? kArt[next(sizeof kArt - 1)] : static_cast<char>(' ' + next(95));
      }
      line += "\x1b[0m";
    }
    const size_t room = bytes - text.size();
    if (line.size() + 2 > room) line.resize(room > 2 ? room - 2 : 0);
    text += line;
    text += "\r\n";
  }
  text.resize(bytes);
  return text;
}

size_t sentSize(const std::string& screen) {
  return static_cast<size_t>(
      std::count_if(screen.begin(), screen.end(), [](char c) { return c != '\r' && c != '\n'; }));
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

long readKb(const std::string& path) {
  std::ifstream in(path);
  long kb = -1;
  in >> kb;
  return kb;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  size_t at = static_cast<size_t>(p / 100.0 * static_cast<double>(v.size()));
  return v[std::min(at, v.size() - 1)];
}

double mean(const std::vector<double>& v) {
  return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void row(const std::string& figure, const std::string& door, const std::string& baseline,
         double ratio, const std::string& target, bool met) {
  std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), door.c_str(), baseline.c_str(),
              ratio < 0.01 ? fixed(ratio, 5).c_str() : fixed(ratio, 2).c_str(), target.c_str(),
              met ? "met" : "MISSED");
  std::fflush(stdout);
}

void rowWithoutTarget(const std::string& figure, const std::string& door,
                      const std::string& baseline, double ratio) {
  std::printf("%s\t%s\t%s\t%s\t(no target)\t-\n", figure.c_str(), door.c_str(), baseline.c_str(),
              fixed(ratio, 2).c_str());
  std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

void noTargetRow(const std::string& figure, const std::string& door, const std::string& base,
                 double ratio) {
  std::printf("%s\t%s\t%s\t%s\t(no target)\t-\n", figure.c_str(), door.c_str(), base.c_str(),
              fixed(ratio, 2).c_str());
  std::fflush(stdout);
}
