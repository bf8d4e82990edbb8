// The inherited handles on Windows: Windows lists no process's handles
// through any documented call, so the door cannot find the ones a host
// made inheritable, and closes none. A host there hands a door its
// caller's socket by handle and little else; the job object the sandbox
// puts the door in keeps it from starting anything that could use one.
#include "platform/descriptors.h"

void noteInheritedDescriptors() {}

void closeInheritedDescriptors(int) {}
