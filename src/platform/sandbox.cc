// The level's one word, the same on every platform.
#include "platform/sandbox.h"

const char* sandboxWord(SandboxLevel level) {
  switch (level) {
    case SandboxLevel::kFull:
      return "full";
    case SandboxLevel::kPartial:
      return "partial";
    case SandboxLevel::kNone:
      return "none";
  }
  return "none";
}
