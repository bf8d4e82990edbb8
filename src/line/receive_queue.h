// The door's receive queue for the caller's line, the same on every
// platform: bytes the line has received and the door not yet read, oldest
// first. It holds at most kReceiveQueueBytes; what comes in beyond that is
// dropped, as a serial port's buffer overruns, so that a caller who floods
// the line cannot make the door's memory grow. Telnet is decoded before
// bytes reach it. The caller's keys are the password's characters, so every
// byte that leaves the queue, read or dropped, is overwritten.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kReceiveQueueBytes = 4096;

struct ReceiveQueue {
  // Appends what fits of `size` bytes; the rest is dropped.
  void add(const char* bytes, size_t size);
  void add(const std::string& bytes) { add(bytes.data(), bytes.size()); }
  bool hasByte() const { return readPos < held.size(); }
  size_t size() const { return held.size() - readPos; }
  // Removes and returns the oldest byte, 0 to 255 (0 when none waits).
  int takeByte();
  // Drops every byte not yet read.
  void clear();
  ~ReceiveQueue() { clear(); }

 private:
  std::string held;    // never more than kReceiveQueueBytes
  size_t readPos = 0;  // bytes of `held` already read
};
