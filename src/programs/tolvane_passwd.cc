// tolvane-passwd: makes the value for line 4 of a gate's configuration from
// a password, so that the file holds an Argon2id hash instead of the
// password itself. The password is upper-cased as the gate upper-cases what
// the caller types, and held to what the gate's entry can take (1 to 20
// characters, no control characters); a fresh random salt every time. The
// cost is 19 MiB and 2 passes unless --memory and --passes say otherwise:
// less memory with more passes resists guessing about as well and takes the
// gate about as long to check, while holding less at each try.
// With --key it makes a user's one-time-code key instead: the line for the
// keys file, and on a terminal a QR code of its URI for the user's phone.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/text.h"
#include "caller/password_entry.h"
#include "files/key_uri.h"
#include "files/password_hash.h"
#include "programs/qr_code.h"
#include "programs/quiet_input.h"

namespace {

// A new key's secret: 160 bits, the length of SHA-1's own output, which
// RFC 4226 recommends.
constexpr size_t kNewKeyBytes = 20;

// The least a hash may cost: 7 MiB, and memory times passes at least that
// of 7 MiB with 5 passes (the cheapest of the equally strong costs 19 MiB
// with 2 passes, 12 MiB with 3, 9 MiB with 4 and 7 MiB with 5).
constexpr unsigned long kLeastMemoryKib = 7168;
constexpr unsigned long kLeastMemoryTimesPasses = 7168 * 5;

const char* const kUsage =
    "Usage: tolvane-passwd [--memory KIB] [--passes N]\n"
    "       tolvane-passwd --key \"USER NAME\" [--issuer NAME]\n"
    "       tolvane-passwd --help | --version\n"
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
    "9216 with 4 or 7168 with 5 hold less memory for about as long.\n"
    "\n"
    "With --key, makes a new one-time-code key for the user of that name (as\n"
    "the BBS's door information file gives it) and prints the user's line for\n"
    "the keys file (TOLVANE_KEYS); on a terminal it also shows the key as a QR\n"
    "code for the user's authenticator app. --issuer names the BBS in the app.\n";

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

// Why the gate's entry could never produce `password`; empty when it can.
std::string unusable(const std::string& password) {
  if (password.empty()) return "an empty password cannot be hashed";
  if (password.size() > kMaxAttemptChars) return "the gate takes at most 20 characters";
  for (unsigned char c : password)
    if (c < 32) return "the password holds a control character, which the gate never takes";
  return "";
}

bool holdsControlByte(const std::string& text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

// Why `name` cannot stand at the head of a keys-file line; empty when it can.
std::string unusableName(const std::string& name) {
  if (name.empty()) return "the user's name is empty";
  if (holdsControlByte(name))
    return "the user's name holds a control character (a TAB ends the name in the keys file)";
  if (name[0] == '#') return "a name beginning with # would be read as a comment";
  return "";
}

// Where the QR code goes: the terminal the line goes to, or, when the line
// goes to a file (tolvane-passwd --key NAME >> KEYS), the terminal standard
// error shows.
int makeKey(const std::string& name, const std::string& issuer) {
  const std::string why = unusableName(name);
  if (!why.empty()) return fail(why);
  if (holdsControlByte(issuer) || issuer.find(':') != std::string::npos)
    return fail("the issuer may hold neither a control character nor a colon");
  OneTimeKey key;
  std::string failure;
  if (!strongRandomBytes(kNewKeyBytes, &key.secret, &failure)) return fail(failure);
  const std::string uri = formatKeyUri(key, name, issuer);
  std::printf("%s\t%s\n", name.c_str(), uri.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the key");
  FILE* terminal = outputIsTerminal() ? stdout : errorIsTerminal() ? stderr : nullptr;
  if (terminal != nullptr) {
    const std::string drawing = qrCodeDrawing(uri);
    std::fprintf(terminal, "\nFor the authenticator app on %s's phone:\n\n%s\n", name.c_str(),
                 drawing.empty() ? (uri + "\n").c_str() : drawing.c_str());
    std::fflush(terminal);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--key") == 0) {
    if (argc == 3) return makeKey(trimmed(argv[2], " "), "");
    if (argc == 5 && std::strcmp(argv[3], "--issuer") == 0)
      return makeKey(trimmed(argv[2], " "), trimmed(argv[4], " "));
    std::fputs(kUsage, stderr);
    return 2;
  }
  unsigned long memoryKib = kNewHashMemoryKib;
  unsigned long passes = kNewHashPasses;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--version") {
      std::printf("tolvane-passwd version %s\n", TOLVANE_VERSION);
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
