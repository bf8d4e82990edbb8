// On Windows libgcrypt is linked in from its archive, so that tolvane.exe
// needs no DLL beside the system's own: the table is its functions as they
// are, and there is nothing that can fail to load.
#include <string>

#include "platform/gcrypt_calls.h"

const GcryptCalls* gcryptCalls(std::string*) {
  static const GcryptCalls calls = {
      gcry_check_version, gcry_control,   gcry_strerror,         gcry_kdf_open,  gcry_kdf_compute,
      gcry_kdf_final,     gcry_kdf_close, gcry_md_open,          gcry_md_setkey, gcry_md_write,
      gcry_md_read,       gcry_md_close,  gcry_md_get_algo_dlen, gcry_randomize,
  };
  return &calls;
}
