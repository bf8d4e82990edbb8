// A hashed password costs its memory only while the attempt is hashed: the
// library frees it, and the allocator is made to give it back before the
// caller's next key is waited for.
#include "run/password_check.h"

#include <string>

#include "files/password_hash.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "step/step.h"

bool attemptMatches(const DoorConfig& config, const std::string& attempt) {
  bool matched = false;
  std::string failure;
  step([&] {
    if (config.passwordForm != PasswordForm::kHash) {
      matched = attempt == config.password;
      return;
    }
    matched = passwordHashMatches(config.passwordHash, attempt, &failure);
    returnFreedMemory();
  });
  if (test([&] { return !failure.empty(); }))
    step([&] { printLine("Cannot check the password hash: " + failure); });
  return matched;
}
