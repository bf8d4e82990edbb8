// The receive queue both platforms' lines keep: order, the cap, and what a
// flood leaves.
#include "line/receive_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string takeAll(ReceiveQueue& queue) {
  std::string taken;
  while (queue.hasByte()) taken.push_back(static_cast<char>(queue.takeByte()));
  return taken;
}

TEST(ReceiveQueue, GivesBytesBackInOrderAsTheyCameInAnyByteIncluded) {
  ReceiveQueue queue;
  EXPECT_FALSE(queue.hasByte());
  EXPECT_EQ(queue.takeByte(), 0) << "nothing waits";
  // The explicit length keeps the embedded zero, where the literal alone would end after 'a'.
  queue.add(std::string("a\0\xff", 3));
  EXPECT_EQ(queue.takeByte(), 'a');
  queue.add("bc", 2);
  // This 0 is a received byte, the same value an empty queue gives, so only hasByte() tells them
  // apart.
  EXPECT_EQ(queue.takeByte(), 0);
  EXPECT_EQ(queue.takeByte(), 0xFF);
  EXPECT_EQ(takeAll(queue), "bc");
  EXPECT_EQ(queue.takeByte(), 0);
}

TEST(ReceiveQueue, AFloodOverrunsItAndTheFirstBytesAreKept) {
  ReceiveQueue queue;
  std::string flood;
  // The last 4096 bytes of the flood start with 'i', not 'a', so a queue that kept the newest
  // bytes would fail the comparison.
  for (size_t i = 0; i < 1 << 20; ++i) flood.push_back(static_cast<char>('a' + i % 26));
  // A megabyte in one read and in many, and more on top of a full queue.
  for (size_t piece : {size_t{1} << 20, size_t{1000}, size_t{1}}) {
    queue.clear();
    // In pieces of 1000, four fit whole, the fifth gives its first 96 bytes and later ones add
    // nothing.
    for (size_t at = 0; at < flood.size(); at += piece) queue.add(flood.substr(at, piece));
    queue.add("late");
    EXPECT_EQ(queue.size(), kReceiveQueueBytes) << "in pieces of " << piece;
    EXPECT_EQ(takeAll(queue), flood.substr(0, kReceiveQueueBytes)) << "in pieces of " << piece;
  }
}

TEST(ReceiveQueue, WhatWasReadMakesRoomAgain) {
  ReceiveQueue queue;
  queue.add(std::string(kReceiveQueueBytes, 'x'));
  for (int i = 0; i < 10; ++i) queue.takeByte();
  queue.add(std::string(20, 'y'));
  // Ten reads leave 4086 bytes, so only 10 of the 20 new ones fit.
  EXPECT_EQ(takeAll(queue), std::string(kReceiveQueueBytes - 10, 'x') + std::string(10, 'y'));
}

TEST(ReceiveQueue, ClearDropsWhatWaits) {
  ReceiveQueue queue;
  queue.add("typed ahead");
  // Moves the read position off 0; if clear() left it at 1, "now" would come back as "ow".
  queue.takeByte();
  queue.clear();
  EXPECT_FALSE(queue.hasByte());
  queue.add("now");
  EXPECT_EQ(takeAll(queue), "now");
}

}  // namespace
