// A hashed password costs its memory only while the attempt is hashed: the
// library frees it, and the allocator is made to give it back before the
// caller's next key is waited for, and before the turn goes to the next
// gate waiting.
#include "run/password_check.h"

#include <string>

#include "base/same_bytes.h"
#include "console/console.h"
#include "files/password_hash.h"
#include "platform/memory.h"
#include "run/hash_turn.h"
#include "step/step.h"

bool attemptMatches(const DoorConfig& config, const HashSlots& slots, const std::string& attempt) {
  bool matched = false;
  std::string failure;
  if (test([&] { return config.passwordForm != PasswordForm::kHash || attempt.empty(); })) {
    // An empty attempt never matches a hash, and costs nothing to say so.
    step([&] {
      matched = config.passwordForm != PasswordForm::kHash &&
                sameInConstantTime(attempt, config.password);
    });
    return matched;
  }
  HashTurn turn;
  takeHashTurn(turn, slots);
  step([&] {
    matched = passwordHashMatches(config.passwordHash, attempt, &failure);
    returnFreedMemory();
  });
  giveBackHashTurn(turn);
  if (test([&] { return !failure.empty(); }))
    step([&] { printLine("Cannot check the password hash: " + failure); });
  return matched;
}
