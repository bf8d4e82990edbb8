// libgcrypt as the POSIX platform opens it at run time: each call of the
// table is bound to the library's own function of that name, which known
// answers show (a call bound to the wrong name would answer wrongly or
// crash), and a second ask answers the same table.
#include <gtest/gtest.h>

#include <string>

#include "platform/gcrypt_calls.h"

namespace {

std::string hex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

TEST(GcryptCallsPosix, EveryCallIsTheLibrarysOwn) {
  std::string failure;
  const GcryptCalls* calls = gcryptCalls(&failure);
  ASSERT_NE(calls, nullptr) << failure;
  EXPECT_EQ(gcryptCalls(&failure), calls);
  ASSERT_NE(calls->checkVersion("1.10.0"), nullptr);
  calls->control(GCRYCTL_DISABLE_SECMEM, 0);
  calls->control(GCRYCTL_INITIALIZATION_FINISHED, 0);

  // HMAC-SHA1, RFC 2202 test case 2.
  EXPECT_EQ(calls->mdGetAlgoDlen(GCRY_MD_SHA1), 20u);
  gcry_md_hd_t md = nullptr;
  ASSERT_EQ(calls->mdOpen(&md, GCRY_MD_SHA1, GCRY_MD_FLAG_HMAC), 0u);
  ASSERT_EQ(calls->mdSetkey(md, "Jefe", 4), 0u);
  calls->mdWrite(md, "what do ya want ", 16);
  calls->mdWrite(md, "for nothing?", 12);
  EXPECT_EQ(hex(calls->mdRead(md, GCRY_MD_SHA1), 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  calls->mdClose(md);

  // Argon2id on the inputs of RFC 9106's published Argon2id example, less
  // its secret and associated data: password 32 x 01, salt 16 x 02, 32 KiB,
  // 3 passes, 4 lanes. The answer is the one the Python argon2 module gives.
  const std::string password(32, '\x01');
  const std::string salt(16, '\x02');
  const unsigned long param[4] = {32, 3, 32, 4};
  gcry_kdf_hd_t kdf = nullptr;
  ASSERT_EQ(calls->kdfOpen(&kdf, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, param, 4, password.data(),
                           password.size(), salt.data(), salt.size(), nullptr, 0, nullptr, 0),
            0u);
  ASSERT_EQ(calls->kdfCompute(kdf, nullptr), 0u);
  unsigned char out[32];
  ASSERT_EQ(calls->kdfFinal(kdf, sizeof out, out), 0u);
  calls->kdfClose(kdf);
  EXPECT_EQ(hex(out, sizeof out),
            "03aab965c12001c9d7d0d2de33192c0494b684bb148196d73c1df1acaf6d0c2e");

  unsigned char random[16] = {};
  calls->randomize(random, sizeof random, GCRY_STRONG_RANDOM);
  EXPECT_NE(hex(random, sizeof random), std::string(32, '0'));
  EXPECT_NE(std::string(calls->strerror(GPG_ERR_INV_ARG)), "");
}

}  // namespace
