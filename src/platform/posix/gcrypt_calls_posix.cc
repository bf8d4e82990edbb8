// libgcrypt opened at run time by the soname the build found
// (TOLVANE_GCRYPT_SONAME), with every call bound at once so that a missing
// one shows before any is used. The library stays loaded to the end.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/gcrypt_calls.h"

#ifndef TOLVANE_GCRYPT_SONAME
#define TOLVANE_GCRYPT_SONAME "libgcrypt.so.20"
#endif

namespace {

template <typename Call>
bool bind(void* library, const char* name, Call* call, std::string* missing) {
  void* found = dlsym(library, name);
  if (found == nullptr) {
    if (missing->empty()) *missing = name;
    return false;
  }
  // POSIX guarantees that a dlsym answer converts to the function's type.
  std::memcpy(call, &found, sizeof *call);
  return true;
}

struct Loaded {
  bool tried = false;
  bool ready = false;
  GcryptCalls calls{};
  std::string failure;
};

void load(Loaded& loaded) {
  void* library = dlopen(TOLVANE_GCRYPT_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    loaded.failure = why != nullptr ? why : TOLVANE_GCRYPT_SONAME " cannot be loaded";
    return;
  }
  GcryptCalls& c = loaded.calls;
  std::string missing;
  // Every call is bound even after one is missing, so the first one named
  // is the first in the table.
  bool all = bind(library, "gcry_check_version", &c.checkVersion, &missing);
  all = bind(library, "gcry_control", &c.control, &missing) && all;
  all = bind(library, "gcry_strerror", &c.strerror, &missing) && all;
  all = bind(library, "gcry_kdf_open", &c.kdfOpen, &missing) && all;
  all = bind(library, "gcry_kdf_compute", &c.kdfCompute, &missing) && all;
  all = bind(library, "gcry_kdf_final", &c.kdfFinal, &missing) && all;
  all = bind(library, "gcry_kdf_close", &c.kdfClose, &missing) && all;
  all = bind(library, "gcry_md_open", &c.mdOpen, &missing) && all;
  all = bind(library, "gcry_md_setkey", &c.mdSetkey, &missing) && all;
  all = bind(library, "gcry_md_write", &c.mdWrite, &missing) && all;
  all = bind(library, "gcry_md_read", &c.mdRead, &missing) && all;
  all = bind(library, "gcry_md_close", &c.mdClose, &missing) && all;
  all = bind(library, "gcry_md_get_algo_dlen", &c.mdGetAlgoDlen, &missing) && all;
  all = bind(library, "gcry_randomize", &c.randomize, &missing) && all;
  if (!all) {
    loaded.failure =
        TOLVANE_GCRYPT_SONAME " has no " + missing + " (libgcrypt 1.10 or later needed)";
    loaded.calls = GcryptCalls{};
    return;
  }
  loaded.ready = true;
}

}  // namespace

const GcryptCalls* gcryptCalls(std::string* failure) {
  static Loaded loaded;
  if (!loaded.tried) {
    loaded.tried = true;
    load(loaded);
  }
  if (!loaded.ready) {
    *failure = loaded.failure;
    return nullptr;
  }
  return &loaded.calls;
}
