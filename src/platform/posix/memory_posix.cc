// The C library's allocator keeps a large freed block for the next request
// once it has seen one such block come and go (its mmap threshold rises),
// so the second hash of a run would stay resident; trimming gives it back.
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
