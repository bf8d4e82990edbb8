// Overwriting is done byte by byte through a volatile pointer: slow beside
// memset, but the secrets are a few dozen bytes and the buffers a few KiB.
#include "base/wipe.h"

void wipeBytes(void* bytes, size_t size) {
  volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) at[i] = 0;
}

void wipeText(std::string& text) {
  // Growing to the capacity never moves the bytes, and makes the spare
  // capacity part of the string, where it may be written.
  text.resize(text.capacity());
  wipeBytes(text.data(), text.size());
  text.clear();
}
