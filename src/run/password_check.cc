// A hashed password costs its memory only while the attempt is hashed: the
// library frees it, and the allocator is made to give it back before the
// caller's next key is waited for, and before the turn goes to the next
// gate waiting.
#include "run/password_check.h"

#include <string>

#include "console/console.h"
#include "files/password_hash.h"
#include "platform/memory.h"
#include "run/hash_turn.h"
#include "step/step.h"

bool attemptMatches(const DoorConfig& config, const std::string& configPath,
                    const std::string& attempt) {
  bool matched = false;
  std::string failure;
  if (test([&] { return config.passwordForm != PasswordForm::kHash || attempt.empty(); })) {
    // An empty attempt never matches a hash, and costs nothing to say so.
    step([&] {
      matched = config.passwordForm != PasswordForm::kHash && attempt == config.password;
    });
    return matched;
  }
  HashTurn turn;
  takeHashTurn(turn, configPath);
  step([&] {
    matched = passwordHashMatches(config.passwordHash, attempt, &failure);
    returnFreedMemory();
  });
  giveBackHashTurn(turn);
  if (test([&] { return !failure.empty(); }))
    step([&] { printLine("Cannot check the password hash: " + failure); });
  return matched;
}
