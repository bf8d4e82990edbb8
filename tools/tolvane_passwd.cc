// tolvane-passwd: makes the value for line 4 of a gate's configuration from
// a password, so that the file holds an Argon2id hash instead of the
// password itself. The password is upper-cased as the gate upper-cases what
// the caller types, and held to what the gate's entry can take (1 to 20
// characters, no control characters); a fresh random salt every time. The
// cost is 19 MiB and 2 passes unless --memory and --passes say otherwise:
// less memory with more passes resists guessing about as well and takes the
// gate about as long to check, while holding less at each try.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/password_hash.h"
#include "quiet_input.h"

namespace {

// What the gate's password entry takes: at most 20 characters, each a byte
// from 32 up.
constexpr size_t kMaxTyped = 20;

// The least a hash may cost: 7 MiB, and memory times passes at least that
// of 7 MiB with 5 passes (the cheapest of the equally strong costs 19 MiB
// with 2 passes, 12 MiB with 3, 9 MiB with 4 and 7 MiB with 5).
constexpr unsigned long kLeastMemoryKib = 7168;
constexpr unsigned long kLeastMemoryTimesPasses = 7168 * 5;

const char* const kUsage =
    "Usage: tolvane-passwd [--memory KIB] [--passes N]\n"
    "\n"
    "Reads a password twice from the terminal without echo (or once from\n"
    "standard input when that is not a terminal; a second line, when there is\n"
    "one, must repeat it) and prints the value for line 4 of a gate's\n"
    "configuration file: an Argon2id hash of the password in capitals, as the\n"
    "gate upper-cases what the caller types.\n"
    "\n"
    "The hash costs the gate 19456 KiB and 2 passes at each try; --memory\n"
    "(7168 to 65536 KiB) and --passes (1 to 10) set another cost, as strong\n"
    "when memory times passes is at least 35840: 12288 KiB with 3 passes,\n"
    "9216 with 4 or 7168 with 5 hold less memory for about as long.\n";

// A whole number from `min` to `max`, or false.
bool readNumber(const char* text, unsigned long min, unsigned long max, unsigned long* value) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
  unsigned long number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    number = number * 10 + static_cast<unsigned long>(*c - '0');
  }
  if (number < min || number > max) return false;
  *value = number;
  return true;
}

int usageError(const std::string& why) {
  std::fprintf(stderr, "tolvane-passwd: %s\n\n%s", why.c_str(), kUsage);
  return 2;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "tolvane-passwd: %s\n", why.c_str());
  return 1;
}

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Why the gate's entry could never produce `password`; empty when it can.
std::string unusable(const std::string& password) {
  if (password.empty()) return "an empty password cannot be hashed";
  if (password.size() > kMaxTyped) return "the gate takes at most 20 characters";
  for (unsigned char c : password)
    if (c < 32) return "the password holds a control character, which the gate never takes";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long memoryKib = kNewHashMemoryKib;
  unsigned long passes = kNewHashPasses;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--memory") {
      if (!readNumber(i + 1 < argc ? argv[++i] : nullptr, kLeastMemoryKib, kMaxHashMemoryKib,
                      &memoryKib))
        return usageError("--memory takes 7168 to 65536 (KiB)");
    } else if (option == "--passes") {
      if (!readNumber(i + 1 < argc ? argv[++i] : nullptr, 1, kMaxHashPasses, &passes))
        return usageError("--passes takes 1 to 10");
    } else {
      return usageError("no option " + option);
    }
  }
  if (memoryKib * passes < kLeastMemoryTimesPasses)
    return usageError("a hash of " + std::to_string(memoryKib) + " KiB and " +
                      std::to_string(passes) +
                      " passes is too cheap: memory times passes must be at least 35840");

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
  hash.memoryKib = static_cast<uint32_t>(memoryKib);
  hash.passes = static_cast<uint32_t>(passes);
  hash.lanes = kNewHashLanes;
  std::string failure;
  if (!strongRandomBytes(kNewSaltBytes, &hash.salt, &failure) ||
      !computeArgon2id(hash, upperCased(password), kNewHashBytes, &hash.hash, &failure))
    return fail(failure);
  std::printf("%s\n", formatPasswordHash(hash).c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fail("cannot write the hash");
}
