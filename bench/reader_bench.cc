// The text record reader over large files against plain read() of the same
// file in 512-byte blocks, the reader's own block size: what the line and
// field rules cost on top of the system reads they cannot avoid. Each
// benchmark reports bytes per second of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "files/text_record_reader.h"

namespace {

constexpr size_t kFileBytes = 8 << 20;
constexpr int kFile = 1;

uint32_t lcgState = 12345;
uint32_t next(uint32_t below) {
  lcgState = lcgState * 1664525u + 1013904223u;
  return (lcgState >> 8) % below;
}

// Writes `path` from lines made by `line` until it holds kFileBytes.
template <typename MakeLine>
std::string makeFile(const char* name, MakeLine line) {
  const std::string path =
      std::string("/tmp/tolvane-bench-") + name + "-" + std::to_string(getpid());
  std::string text;
  while (text.size() < kFileBytes) text += line() + "\r\n";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Display-file lines: coloured text, CP437 art, and now and then a long one.
const std::string& screenFile() {
  static const std::string path = makeFile("screen", [] {
    std::string l = "\x1b[1;" + std::to_string(30 + next(8)) + "m";
    const uint32_t length = next(40) == 0 ? 1000 + next(4000) : 8 + next(62);
    for (uint32_t i = 0; i < length; ++i)
      l += next(6) == 0 ? static_cast<char>(0xB0 + next(3)) : static_cast<char>(' ' + next(95));
    return l;
  });
  return path;
}

// Number lines as configuration and door information files hold them:
// bare numbers, leading spaces, and two values behind one comma.
const std::string& numberFile() {
  static const std::string path = makeFile("numbers", [] {
    switch (next(3)) {
      case 0:
        return std::to_string(next(32768));
      case 1:
        return "  " + std::to_string(next(32768)) + "  ";
      default:
        return std::to_string(next(32768)) + "," + std::to_string(next(32768));
    }
  });
  return path;
}

// String fields: plain words, padded values, and quoted values with commas.
const std::string& stringFile() {
  static const std::string path = makeFile("strings", [] {
    switch (next(3)) {
      case 0:
        return std::string("TRUE");
      case 1:
        return std::string("  hello world of doors  ");
      default:
        return std::string("\"a, b and c\"");
    }
  });
  return path;
}

int64_t sizeOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<int64_t>(in.tellg());
}

void plainRead(benchmark::State& state, const std::string& path) {
  char block[512];
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    int64_t total = 0;
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) total += n;
    close(fd);
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
}

template <typename Read>
void readerRead(benchmark::State& state, const std::string& path, Read read) {
  for (auto _ : state) {
    openForReading(path, kFile);
    int64_t sum = 0;
    while (!atEnd(kFile)) sum += read();
    closeFiles({kFile});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * sizeOf(path));
}

void BM_Read512Screen(benchmark::State& state) { plainRead(state, screenFile()); }
void BM_ReadLine(benchmark::State& state) {
  readerRead(state, screenFile(), [] { return static_cast<int64_t>(readLine(kFile).size()); });
}
void BM_Read512Numbers(benchmark::State& state) { plainRead(state, numberFile()); }
void BM_ReadIntegerField(benchmark::State& state) {
  readerRead(state, numberFile(), [] { return int64_t{readIntegerField(kFile)}; });
}
void BM_ReadLongField(benchmark::State& state) {
  readerRead(state, numberFile(), [] { return int64_t{readLongField(kFile)}; });
}
void BM_Read512Strings(benchmark::State& state) { plainRead(state, stringFile()); }
void BM_ReadStringField(benchmark::State& state) {
  readerRead(state, stringFile(),
             [] { return static_cast<int64_t>(readStringField(kFile).size()); });
}

BENCHMARK(BM_Read512Screen);
BENCHMARK(BM_ReadLine);
BENCHMARK(BM_Read512Numbers);
BENCHMARK(BM_ReadIntegerField);
BENCHMARK(BM_ReadLongField);
BENCHMARK(BM_Read512Strings);
BENCHMARK(BM_ReadStringField);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string* path : {&screenFile(), &numberFile(), &stringFile()})
    std::remove(path->c_str());
}
