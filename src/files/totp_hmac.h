// The one-time codes' HMAC, and the only place their code calls libgcrypt:
// one function over byte strings, so that how the library is reached (the
// platform's table of its calls, loaded only when a gate needs it) is this
// file's business alone. The library is set up on the first call.
#pragma once

#include <string>

enum class HmacAlgorithm { kSha1, kSha256, kSha512 };

// Loads and readies the library. False, with the reason in words, when it
// cannot be had: a gate that could not check a caller's code must not start.
bool hmacLibraryReady(std::string* failure);

// HMAC of `message` under `key` with `algorithm`: 20, 32 or 64 bytes in
// `digest`. False, with the library's reason in `failure`, when it cannot
// be computed.
bool hmacDigest(HmacAlgorithm algorithm, const std::string& key, const std::string& message,
                std::string* digest, std::string* failure);
