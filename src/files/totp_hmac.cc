// HMAC through libgcrypt's message digests. The library may already be set
// up by the password hash; it is then taken as it is.
#include "files/totp_hmac.h"

#include <gcrypt.h>

#include <string>
#include <utility>

#include "terminal/wipe.h"

namespace {

bool libraryReady(std::string* failure) {
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) {
    // HMAC has been in every version a Debian release ships.
    if (gcry_check_version("1.8.0") == nullptr) {
      *failure = "libgcrypt older than 1.8";
      return false;
    }
    // Nothing here needs locked memory, and asking for it would print
    // warnings on systems that give none.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
  return true;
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

bool hmacDigest(HmacAlgorithm algorithm, const std::string& key, const std::string& message,
                std::string* digest, std::string* failure) {
  if (!libraryReady(failure)) return false;
  const int md = libraryAlgorithm(algorithm);
  gcry_md_hd_t handle = nullptr;
  gcry_error_t error = gcry_md_open(&handle, md, GCRY_MD_FLAG_HMAC);
  if (error == 0) error = gcry_md_setkey(handle, key.data(), key.size());
  if (error != 0) {
    if (handle != nullptr) gcry_md_close(handle);
    *failure = gcry_strerror(error);
    return false;
  }
  gcry_md_write(handle, message.data(), message.size());
  const unsigned char* result = gcry_md_read(handle, md);
  if (result == nullptr) {
    gcry_md_close(handle);
    *failure = "the digest cannot be read";
    return false;
  }
  std::string out(reinterpret_cast<const char*>(result), gcry_md_get_algo_dlen(md));
  // The library wipes its own copy of the key and the state on close.
  gcry_md_close(handle);
  wipeText(*digest);
  *digest = std::move(out);
  return true;
}
