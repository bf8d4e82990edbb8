// Helpers for the end-to-end runs on hostile display files: big files written
// in blocks (never held whole in the test, so a door forked from it starts
// small; the door's peak memory is Door::peakKb), and a check of a long
// stream as it comes in, so the test never holds it whole either.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

// A door installation of its own for each test, removed with whatever the
// test made in it; the door is finished first.
class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.files = makeDoorDirectory();
    ASSERT_FALSE(run.files.dir.empty());
    writeDoorFiles(run.files);
  }
  void TearDown() override {
    finishDoor(door);
    removeDoorDirectory(run.files);
  }
  DoorStart run;
  Door door;
};

// True when this build runs under AddressSanitizer, whose allocator keeps
// freed memory in quarantine and so has no meaningful peak to bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Writes `size` bytes, byte i being byteAt(i), in blocks of 1 MiB.
inline bool writeInBlocks(const std::string& path, size_t size,
                          const std::function<char(size_t)>& byteAt) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(1 << 20);
  bool ok = true;
  for (size_t at = 0; at < size && ok; at += block.size()) {
    const size_t n = std::min(block.size(), size - at);
    for (size_t i = 0; i < n; ++i) block[i] = byteAt(at + i);
    ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
  }
  return close(fd) == 0 && ok;
}

// Takes the first `length` bytes of `capture` as they arrive, comparing
// them with byteAt and dropping them; what follows them stays in the capture.
struct StreamCheck {
  size_t length;
  std::function<char(size_t)> byteAt;
  size_t taken = 0;
  size_t firstWrong = static_cast<size_t>(-1);

  bool done() const { return taken == length; }
  void take(Capture& capture) {
    const size_t n = std::min(length - taken, capture.data.size());
    for (size_t i = 0; i < n; ++i) {
      if (capture.data[i] != byteAt(taken + i) && firstWrong == static_cast<size_t>(-1))
        firstWrong = taken + i;
    }
    capture.data.erase(0, n);
    taken += n;
  }
};
