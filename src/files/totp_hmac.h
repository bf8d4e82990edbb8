// The one-time codes' HMAC, and the only place their code calls libgcrypt:
// one function over byte strings, so that how the library is reached
// (linked, or loaded only when a gate needs it) is this file's business
// alone. The library is set up on the first call.
#pragma once

#include <string>

enum class HmacAlgorithm { kSha1, kSha256, kSha512 };

// HMAC of `message` under `key` with `algorithm`: 20, 32 or 64 bytes in
// `digest`. False, with the library's reason in `failure`, when it cannot
// be computed.
bool hmacDigest(HmacAlgorithm algorithm, const std::string& key, const std::string& message,
                std::string* digest, std::string* failure);
