// The calls into libgcrypt the door and tolvane-passwd make, found only when
// something needs them: a gate whose line 4 is a plain password never loads
// the library, which costs every start that loads it about a tenth of a
// millisecond and 400 KiB. On POSIX the library is opened by its soname at
// run time and each call is looked up there; on Windows it is linked in and
// the table holds its functions as they are.
//  1. The first call tries once; every later one answers the same.
//  2. A library that cannot be opened, or lacks one of the calls (one older
//     than 1.10 has no Argon2), gives no table: nothing is half loaded.
//  3. Nothing here initialises the library; its user does that first.
#pragma once

#include <gcrypt.h>

#include <string>

struct GcryptCalls {
  decltype(&::gcry_check_version) checkVersion;
  decltype(&::gcry_control) control;
  decltype(&::gcry_strerror) strerror;
  // Argon2id, for a hashed password.
  decltype(&::gcry_kdf_open) kdfOpen;
  decltype(&::gcry_kdf_compute) kdfCompute;
  decltype(&::gcry_kdf_final) kdfFinal;
  decltype(&::gcry_kdf_close) kdfClose;
  // HMAC, for one-time codes.
  decltype(&::gcry_md_open) mdOpen;
  decltype(&::gcry_md_setkey) mdSetkey;
  decltype(&::gcry_md_write) mdWrite;
  decltype(&::gcry_md_read) mdRead;
  decltype(&::gcry_md_close) mdClose;
  decltype(&::gcry_md_get_algo_dlen) mdGetAlgoDlen;
  // The strong random source, for new salts and keys.
  decltype(&::gcry_randomize) randomize;
};

// The library's calls, loading it on the first call. Null, with the reason
// in words in `failure` (naming the library), when it cannot be had.
const GcryptCalls* gcryptCalls(std::string* failure);
