// Configuration line 4 as an Argon2id hash in its usual string form,
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>", salt and hash
// in base64 without padding. A line that does not begin "$argon2" is a plain
// password, compared as it stands; one that does must be such a hash, with a
// cost the gate is willing to pay on every try, or the gate does not start.
// The attempt is hashed as typed (upper-cased already) and compared in
// constant time; the hash's working memory lives only for that one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a hash may cost: one check stays well under a second and 70 MB.
constexpr uint64_t kMaxHashMemoryKib = 65536;  // 64 MiB
constexpr uint64_t kMaxHashPasses = 10;
constexpr uint64_t kMaxHashLanes = 4;
// The tag's length is a cost too: Argon2 works out a tag of any length, and
// one of megabytes costs several times its size at every try.
constexpr size_t kMaxHashBytes = 64;

// What tolvane-passwd writes: 19 MiB, 2 passes, 1 lane, 16 bytes of salt
// and 32 of hash.
constexpr uint32_t kNewHashMemoryKib = 19456;
constexpr uint32_t kNewHashPasses = 2;
constexpr uint32_t kNewHashLanes = 1;
constexpr size_t kNewSaltBytes = 16;
constexpr size_t kNewHashBytes = 32;

struct PasswordHash {
  uint32_t memoryKib = 0;
  uint32_t passes = 0;
  uint32_t lanes = 0;
  std::string salt;  // decoded bytes
  std::string hash;  // decoded bytes
};

enum class PasswordForm { kPlain, kHash, kBadHash };

// How configuration line 4 is to be read. For a hash, fills `hash`; for a bad
// one, `problem` says what is wrong in words for the operator (never the
// line's own bytes).
PasswordForm readPasswordForm(const std::string& line, PasswordHash* hash, std::string* problem);

// The line-4 value for `hash`.
std::string formatPasswordHash(const PasswordHash& hash);

// Loads and readies the library the hash is computed with. False, with the
// reason in words, when it cannot be had: a gate that could not check its
// hash must not start.
bool passwordHashLibraryReady(std::string* failure);

// Argon2id of `secret` with the cost and salt of `hash`, `length` bytes long.
// False, with the reason in `failure`, when it cannot be computed (an empty
// secret, no memory, a library too old).
bool computeArgon2id(const PasswordHash& hash, const std::string& secret, size_t length,
                     std::string* out, std::string* failure);

// True when `attempt` hashes to `hash`; the comparison takes the same time
// wherever the bytes differ. False, with `failure` set, when the hash could
// not be computed; an empty attempt never matches a hash.
bool passwordHashMatches(const PasswordHash& hash, const std::string& attempt,
                         std::string* failure);

// `count` bytes from the library's strong random source; false, with the
// reason, when the library cannot give them.
bool strongRandomBytes(size_t count, std::string* out, std::string* failure);

// Base64 without padding, as the hash string writes salt and hash.
std::string encodeBase64(const std::string& bytes);
// False for anything but canonical unpadded base64 (a length that leaves one
// character over, or unused bits that are not zero, included).
bool decodeBase64(const std::string& text, std::string* bytes);
