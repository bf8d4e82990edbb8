// Bytes read leave the queue only when more come in (or it empties), so
// taking a byte costs no copying.
#include "line/receive_queue.h"

#include <algorithm>

#include "base/wipe.h"

void ReceiveQueue::add(const char* bytes, size_t size) {
  wipeBytes(held.data(), readPos);
  held.erase(0, readPos);
  readPos = 0;
  held.append(bytes, std::min(size, kReceiveQueueBytes - held.size()));
}

int ReceiveQueue::takeByte() {
  if (!hasByte()) return 0;
  const int byte = static_cast<unsigned char>(held[readPos++]);
  if (readPos == held.size()) clear();
  return byte;
}

void ReceiveQueue::clear() {
  wipeText(held);
  readPos = 0;
}
