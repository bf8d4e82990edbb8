// tolvane-passwd: makes the value for line 4 of a gate's configuration from
// a password, so that the file holds an Argon2id hash instead of the
// password itself. The password is upper-cased as the gate upper-cases what
// the caller types, and held to what the gate's entry can take (1 to 20
// characters, no control characters); a fresh random salt every time.
// With --key it makes a user's one-time-code key instead: the line for the
// keys file, and on a terminal a QR code of its URI for the user's phone.
#include <cstdio>
#include <cstring>
#include <string>

#include "caller/password_entry.h"
#include "files/key_uri.h"
#include "files/password_hash.h"
#include "qr_code.h"
#include "quiet_input.h"
#include "terminal/text.h"

namespace {

// A new key's secret: 160 bits, the length of SHA-1's own output, which
// RFC 4226 recommends.
constexpr size_t kNewKeyBytes = 20;

const char* const kUsage =
    "Usage: tolvane-passwd\n"
    "       tolvane-passwd --key \"USER NAME\" [--issuer NAME]\n"
    "\n"
    "Reads a password twice from the terminal without echo (or once from\n"
    "standard input when that is not a terminal; a second line, when there is\n"
    "one, must repeat it) and prints the value for line 4 of a gate's\n"
    "configuration file: an Argon2id hash of the password in capitals, as the\n"
    "gate upper-cases what the caller types.\n"
    "\n"
    "With --key, makes a new one-time-code key for the user of that name (as\n"
    "the BBS's door information file gives it) and prints the user's line for\n"
    "the keys file (TOLVANE_KEYS); on a terminal it also shows the key as a QR\n"
    "code for the user's authenticator app. --issuer names the BBS in the app.\n";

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
  }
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
