// Clearing secrets from memory: the password and what was typed are
// overwritten once the run no longer needs them, so that nothing the door
// leaves behind in freed memory or its buffers still holds them. The writes
// go through volatile access, which the compiler may not leave out although
// nothing reads the bytes again.
#pragma once

#include <cstddef>
#include <string>

void wipeBytes(void* bytes, size_t size);
// Overwrites every byte `text` holds, its spare capacity included, and
// leaves it empty.
void wipeText(std::string& text);
