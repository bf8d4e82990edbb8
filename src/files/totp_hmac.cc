// HMAC through libgcrypt's message digests, reached through the platform's
// table of its calls (loaded when first needed). The library may already be
// set up by the password hash; it is then taken as it is.
#include "files/totp_hmac.h"

#include <string>
#include <utility>

#include "base/wipe.h"
#include "platform/gcrypt_calls.h"

namespace {

const GcryptCalls* library(std::string* failure) {
  const GcryptCalls* calls = gcryptCalls(failure);
  if (calls == nullptr) return nullptr;
  if (calls->control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) {
    // HMAC has been in every version a Debian release ships.
    if (calls->checkVersion("1.8.0") == nullptr) {
      *failure = "libgcrypt older than 1.8";
      return nullptr;
    }
    // Nothing here needs locked memory, and asking for it would print
    // warnings on systems that give none.
    calls->control(GCRYCTL_DISABLE_SECMEM, 0);
    calls->control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
  return calls;
}

int libraryAlgorithm(HmacAlgorithm algorithm) {
  switch (algorithm) {
    case HmacAlgorithm::kSha256:
      return GCRY_MD_SHA256;
    case HmacAlgorithm::kSha512:
      return GCRY_MD_SHA512;
    case HmacAlgorithm::kSha1:
      break;
  }
  return GCRY_MD_SHA1;
}

}  // namespace

bool hmacLibraryReady(std::string* failure) { return library(failure) != nullptr; }

bool hmacDigest(HmacAlgorithm algorithm, const std::string& key, const std::string& message,
                std::string* digest, std::string* failure) {
  const GcryptCalls* calls = library(failure);
  if (calls == nullptr) return false;
  const int md = libraryAlgorithm(algorithm);
  gcry_md_hd_t handle = nullptr;
  gcry_error_t error = calls->mdOpen(&handle, md, GCRY_MD_FLAG_HMAC);
  if (error == 0) error = calls->mdSetkey(handle, key.data(), key.size());
  if (error != 0) {
    if (handle != nullptr) calls->mdClose(handle);
    *failure = calls->strerror(error);
    return false;
  }
  calls->mdWrite(handle, message.data(), message.size());
  const unsigned char* result = calls->mdRead(handle, md);
  if (result == nullptr) {
    calls->mdClose(handle);
    *failure = "the digest cannot be read";
    return false;
  }
  std::string out(reinterpret_cast<const char*>(result), calls->mdGetAlgoDlen(md));
  // The library wipes its own copy of the key and the state on close.
  calls->mdClose(handle);
  wipeText(*digest);
  *digest = std::move(out);
  return true;
}
