// The C runtime's heap gives blocks this large straight back to the system
// when they are freed; what is left is compacted.
#include <windows.h>

#include "platform/memory.h"

void returnFreedMemory() { HeapCompact(GetProcessHeap(), 0); }
