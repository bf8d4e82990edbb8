// Argon2id through libgcrypt, the one library the gate uses for it on every
// platform, reached through the platform's table of its calls so that a gate
// with a plain password never loads it. The hash string is read strictly: six fields, version 19,
// the cost as m=,t=,p= in that order, canonical base64; whatever else a line beginning "$argon2"
// holds is a mistake the operator is told of at start-up, since such a line can never have worked
// as a plain password (the attempt is upper-cased, the line is not).
#include "files/password_hash.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "files/split_at.h"
#include "platform/gcrypt_calls.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Argon2's own lower bounds: a salt of 8 bytes, a hash of 4, 8 KiB a lane.
constexpr size_t kMinSaltBytes = 8;
constexpr size_t kMinHashBytes = 4;
constexpr uint64_t kMinKibPerLane = 8;

// Numbers longer than this are out of every bound; they are not converted.
constexpr size_t kMaxDigits = 10;

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// "<name>=<digits>"; a number of more than kMaxDigits digits is kept as
// UINT64_MAX, above every bound.
bool readCost(const std::string& part, char name, uint64_t* value) {
  if (part.size() < 3 || part[0] != name || part[1] != '=') return false;
  const std::string digits = part.substr(2);
  if (!allDigits(digits)) return false;
  if (!parseDigits(digits, kMaxDigits, value)) *value = UINT64_MAX;
  return true;
}

std::string amount(uint64_t value) {
  return value == UINT64_MAX ? "more than 9999999999" : std::to_string(value);
}

PasswordForm bad(std::string* problem, const std::string& what) {
  *problem = what;
  return PasswordForm::kBadHash;
}

// The library loaded and initialised once; null, with the reason, when it
// cannot be had.
const GcryptCalls* library(std::string* failure) {
  const GcryptCalls* calls = gcryptCalls(failure);
  if (calls == nullptr) return nullptr;
  static int ready = -1;
  if (ready < 0) {
    // The handle interface for Argon2 came with 1.10.
    ready = calls->checkVersion("1.10.0") != nullptr ? 1 : 0;
    // Set up once, by whichever of the hash and the one-time codes asks
    // first. Nothing here needs locked memory, and asking for it would
    // print warnings on systems that give none.
    if (ready == 1 && calls->control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) {
      calls->control(GCRYCTL_DISABLE_SECMEM, 0);
      calls->control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
  }
  if (ready == 0) {
    *failure = "libgcrypt older than 1.10 has no Argon2";
    return nullptr;
  }
  return calls;
}

}  // namespace

std::string encodeBase64(const std::string& bytes) {
  std::string text;
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    acc = (acc << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text += kAlphabet[(acc >> bits) & 63];
    }
  }
  if (bits > 0) text += kAlphabet[(acc << (6 - bits)) & 63];
  return text;
}

bool decodeBase64(const std::string& text, std::string* bytes) {
  if (text.size() % 4 == 1) return false;
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int value = base64Value(c);
    if (value < 0) return false;
    acc = ((acc << 6) | static_cast<uint32_t>(value)) & 0xFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The bits of the last character beyond the last byte must be zero, so
  // that every byte string has one spelling.
  if ((acc & ((1u << bits) - 1)) != 0) return false;
  *bytes = out;
  return true;
}

PasswordForm readPasswordForm(const std::string& line, PasswordHash* hash, std::string* problem) {
  if (line.rfind("$argon2", 0) != 0) return PasswordForm::kPlain;
  const std::vector<std::string> parts = splitAt(line, '$');
  if (parts[1] == "argon2i" || parts[1] == "argon2d")
    return bad(problem, "an Argon2 hash of another kind; only $argon2id$ hashes are taken");
  if (parts[1] != "argon2id")
    return bad(problem, "begins like an Argon2 hash but is none ($argon2id$v=19$m=...)");
  if (parts.size() < 6) return bad(problem, "the Argon2id hash is cut short");
  if (parts.size() > 6) return bad(problem, "the Argon2id hash has fields beyond salt and hash");
  if (parts[2] != "v=19") return bad(problem, "the Argon2id hash is not of version 19 (v=19)");

  const std::vector<std::string> costs = splitAt(parts[3], ',');
  uint64_t memory = 0;
  uint64_t passes = 0;
  uint64_t lanes = 0;
  if (costs.size() != 3 || !readCost(costs[0], 'm', &memory) || !readCost(costs[1], 't', &passes) ||
      !readCost(costs[2], 'p', &lanes))
    return bad(problem, "the Argon2id hash's cost is not written m=<KiB>,t=<passes>,p=<lanes>");
  if (memory > kMaxHashMemoryKib)
    return bad(problem, "the Argon2id hash asks for " + amount(memory) +
                            " KiB of memory, above the 65536 KiB (64 MiB) the gate allows");
  if (passes > kMaxHashPasses)
    return bad(problem, "the Argon2id hash asks for " + amount(passes) +
                            " passes, more than the 10 the gate allows");
  if (lanes > kMaxHashLanes)
    return bad(problem, "the Argon2id hash asks for " + amount(lanes) +
                            " lanes, more than the 4 the gate allows");
  if (passes < 1) return bad(problem, "the Argon2id hash asks for no passes");
  if (lanes < 1) return bad(problem, "the Argon2id hash asks for no lanes");
  if (memory < kMinKibPerLane * lanes)
    return bad(problem, "the Argon2id hash asks for " + amount(memory) +
                            " KiB of memory, less than Argon2's 8 KiB a lane");

  PasswordHash read;
  read.memoryKib = static_cast<uint32_t>(memory);
  read.passes = static_cast<uint32_t>(passes);
  read.lanes = static_cast<uint32_t>(lanes);
  if (!decodeBase64(parts[4], &read.salt))
    return bad(problem, "the Argon2id hash's salt is not base64 without padding");
  if (read.salt.size() < kMinSaltBytes)
    return bad(problem, "the Argon2id hash's salt is shorter than 8 bytes");
  if (!decodeBase64(parts[5], &read.hash))
    return bad(problem, "the Argon2id hash's last field is not base64 without padding");
  if (read.hash.size() < kMinHashBytes)
    return bad(problem, "the Argon2id hash's last field is shorter than 4 bytes");
  if (read.hash.size() > kMaxHashBytes)
    return bad(problem,
               "the Argon2id hash's last field is longer than the 64 bytes the gate allows");
  *hash = read;
  return PasswordForm::kHash;
}

std::string formatPasswordHash(const PasswordHash& hash) {
  return "$argon2id$v=19$m=" + std::to_string(hash.memoryKib) +
         ",t=" + std::to_string(hash.passes) + ",p=" + std::to_string(hash.lanes) + "$" +
         encodeBase64(hash.salt) + "$" + encodeBase64(hash.hash);
}

bool passwordHashLibraryReady(std::string* failure) { return library(failure) != nullptr; }

bool computeArgon2id(const PasswordHash& hash, const std::string& secret, size_t length,
                     std::string* out, std::string* failure) {
  const GcryptCalls* calls = library(failure);
  if (calls == nullptr) return false;
  // Argon2 itself takes an empty secret; this library does not.
  if (secret.empty()) {
    *failure = "an empty password cannot be hashed";
    return false;
  }
  const unsigned long param[4] = {static_cast<unsigned long>(length), hash.passes, hash.memoryKib,
                                  hash.lanes};
  gcry_kdf_hd_t handle = nullptr;
  gcry_error_t error =
      calls->kdfOpen(&handle, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, param, 4, secret.data(),
                     secret.size(), hash.salt.data(), hash.salt.size(), nullptr, 0, nullptr, 0);
  std::string result(length, '\0');
  if (error == 0) error = calls->kdfCompute(handle, nullptr);
  if (error == 0) error = calls->kdfFinal(handle, result.size(), result.data());
  // The working memory goes back at once, whatever happened.
  if (handle != nullptr) calls->kdfClose(handle);
  if (error != 0) {
    *failure = calls->strerror(error);
    return false;
  }
  *out = result;
  return true;
}

bool passwordHashMatches(const PasswordHash& hash, const std::string& attempt,
                         std::string* failure) {
  if (attempt.empty()) return false;
  std::string computed;
  if (!computeArgon2id(hash, attempt, hash.hash.size(), &computed, failure)) return false;
  // Every byte is looked at, so the time taken says nothing of where the
  // first difference lies.
  volatile unsigned char difference = 0;
  for (size_t i = 0; i < computed.size(); ++i)
    difference = difference | static_cast<unsigned char>(computed[i] ^ hash.hash[i]);
  return difference == 0;
}

bool strongRandomBytes(size_t count, std::string* out, std::string* failure) {
  const GcryptCalls* calls = library(failure);
  if (calls == nullptr) return false;
  std::string bytes(count, '\0');
  calls->randomize(bytes.data(), bytes.size(), GCRY_STRONG_RANDOM);
  *out = bytes;
  return true;
}
