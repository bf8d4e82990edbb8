// tolvane-passwd: makes the value for line 4 of a gate's configuration from
// a password, so that the file holds an Argon2id hash instead of the
// password itself. The password is upper-cased as the gate upper-cases what
// the caller types, and held to what the gate's entry can take (1 to 20
// characters, no control characters); a fresh random salt every time.
#include <cstdio>
#include <cstring>
#include <string>

#include "caller/password_entry.h"
#include "files/password_hash.h"
#include "quiet_input.h"
#include "terminal/text.h"

namespace {

const char* const kUsage =
    "Usage: tolvane-passwd\n"
    "\n"
    "Reads a password twice from the terminal without echo (or once from\n"
    "standard input when that is not a terminal; a second line, when there is\n"
    "one, must repeat it) and prints the value for line 4 of a gate's\n"
    "configuration file: an Argon2id hash of the password in capitals, as the\n"
    "gate upper-cases what the caller types.\n";

int fail(const std::string& why) {
  std::fprintf(stderr, "tolvane-passwd: %s\n", why.c_str());
  return 1;
}

// Why the gate's entry could never produce `password`; empty when it can.
std::string unusable(const std::string& password) {
  if (password.empty()) return "an empty password cannot be hashed";
  if (password.size() > kMaxAttemptChars) return "the gate takes at most 20 characters";
  for (unsigned char c : password)
    if (c < 32) return "the password holds a control character, which the gate never takes";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }

  std::string password;
  std::string again;
  if (inputIsTerminal()) {
    if (!readQuietLine("Password: ", &password)) return fail("no password given");
    if (!readQuietLine("Again: ", &again)) return fail("no password given the second time");
    if (again != password) return fail("the two passwords differ; nothing written");
  } else {
    if (!readPlainLine(&password)) return fail("no password on standard input");
    if (readPlainLine(&again) && again != password)
      return fail("the second line does not repeat the first; nothing written");
  }
  const std::string why = unusable(password);
  if (!why.empty()) return fail(why);

  PasswordHash hash;
  hash.memoryKib = kNewHashMemoryKib;
  hash.passes = kNewHashPasses;
  hash.lanes = kNewHashLanes;
  std::string failure;
  if (!strongRandomBytes(kNewSaltBytes, &hash.salt, &failure) ||
      !computeArgon2id(hash, upperCased(password), kNewHashBytes, &hash.hash, &failure))
    return fail(failure);
  std::printf("%s\n", formatPasswordHash(hash).c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fail("cannot write the hash");
}
