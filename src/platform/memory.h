// Memory the door has freed goes back to the system at once: a password
// hash needs tens of megabytes for a moment at each try, and a gate that
// waits for its caller's next key must not go on holding them.
#pragma once

// Hands every freed block the allocator still holds back to the system.
void returnFreedMemory();
