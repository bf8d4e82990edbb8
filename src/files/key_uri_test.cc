#include "files/key_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "12345678901234567890" in base32: 160 bits.
const std::string kSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

struct UriCase {
  const char* sentence;
  std::string uri;
  bool read;
  HmacAlgorithm algorithm;
  int digits;
  int period;
  const char* problem;  // a part of it, for a URI that is refused
};

const UriCase kUriCases[] = {
    {"a secret alone gives SHA1, 6 digits and 30 seconds",
     "otpauth://totp/BBS:John?secret=" + kSecret, true, HmacAlgorithm::kSha1, 6, 30, ""},
    {"every parameter given",
     "otpauth://totp/BBS:John?secret=" + kSecret +
         "&algorithm=SHA512&digits=8&period=60&issuer=BBS",
     true, HmacAlgorithm::kSha512, 8, 60, ""},
    {"SHA256, 7 digits, the shortest period",
     "otpauth://totp/x?algorithm=SHA256&digits=7&period=15&secret=" + kSecret, true,
     HmacAlgorithm::kSha256, 7, 15, ""},
    {"the longest period", "otpauth://totp/x?secret=" + kSecret + "&period=120", true,
     HmacAlgorithm::kSha1, 6, 120, ""},
    {"scheme, type, names and values in any case",
     "OTPAUTH://TOTP/x?SECRET=" + std::string("gezdgnbvgy3tqojqgezdgnbvgy3tqojq") +
         "&Algorithm=sha256",
     true, HmacAlgorithm::kSha256, 6, 30, ""},
    {"a padded secret", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGE======", true,
     HmacAlgorithm::kSha1, 6, 30, ""},
    {"an empty label, parameters the gate does not use, an empty one",
     "otpauth://totp/?image=https%3A%2F%2Fx&&secret=" + kSecret + "&counter=3&", true,
     HmacAlgorithm::kSha1, 6, 30, ""},
    {"a fragment behind the parameters", "otpauth://totp/x?secret=" + kSecret + "#digits=9", true,
     HmacAlgorithm::kSha1, 6, 30, ""},
    {"a percent-escaped secret", "otpauth://totp/x?secret=%47EZDGNBVGY3TQOJQ", true,
     HmacAlgorithm::kSha1, 6, 30, ""},

    {"no URI at all", "JBSWY3DPEHPK3PXP", false, HmacAlgorithm::kSha1, 0, 0,
     "not an otpauth://totp/ URI"},
    {"another scheme", "https://totp/x?secret=" + kSecret, false, HmacAlgorithm::kSha1, 0, 0,
     "not an otpauth://totp/ URI"},
    {"a counter-based key", "otpauth://hotp/x?secret=" + kSecret + "&counter=1", false,
     HmacAlgorithm::kSha1, 0, 0, "hotp"},
    {"a type and no label", "otpauth://totp", false, HmacAlgorithm::kSha1, 0, 0,
     "not an otpauth://totp/ URI"},
    {"no parameters", "otpauth://totp/x", false, HmacAlgorithm::kSha1, 0, 0, "no secret="},
    {"no secret", "otpauth://totp/x?digits=6", false, HmacAlgorithm::kSha1, 0, 0, "no secret="},
    {"an empty secret", "otpauth://totp/x?secret=", false, HmacAlgorithm::kSha1, 0, 0, "no value"},
    {"a secret of 79 bits", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJ", false, HmacAlgorithm::kSha1,
     0, 0, "shorter than 80 bits"},
    {"a secret that is not base32", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJ1", false,
     HmacAlgorithm::kSha1, 0, 0, "not base32"},
    {"a secret of a length no bytes have", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQG", false,
     HmacAlgorithm::kSha1, 0, 0, "not base32"},
    {"a secret longer than 1024 bits", "otpauth://totp/x?secret=" + std::string(208, 'A'), false,
     HmacAlgorithm::kSha1, 0, 0, "longer than 1024 bits"},
    {"two secrets", "otpauth://totp/x?secret=" + kSecret + "&secret=" + kSecret, false,
     HmacAlgorithm::kSha1, 0, 0, "secret= twice"},
    {"an escape cut short", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ%4", false,
     HmacAlgorithm::kSha1, 0, 0, "%-escape"},
    {"MD5", "otpauth://totp/x?secret=" + kSecret + "&algorithm=MD5", false, HmacAlgorithm::kSha1, 0,
     0, "none of SHA1, SHA256 and SHA512"},
    {"5 digits", "otpauth://totp/x?secret=" + kSecret + "&digits=5", false, HmacAlgorithm::kSha1, 0,
     0, "not 6, 7 or 8"},
    {"9 digits", "otpauth://totp/x?secret=" + kSecret + "&digits=9", false, HmacAlgorithm::kSha1, 0,
     0, "not 6, 7 or 8"},
    {"digits as a word", "otpauth://totp/x?secret=" + kSecret + "&digits=six", false,
     HmacAlgorithm::kSha1, 0, 0, "not 6, 7 or 8"},
    {"a period of 14 seconds", "otpauth://totp/x?secret=" + kSecret + "&period=14", false,
     HmacAlgorithm::kSha1, 0, 0, "not 15 to 120"},
    {"a period of 121 seconds", "otpauth://totp/x?secret=" + kSecret + "&period=121", false,
     HmacAlgorithm::kSha1, 0, 0, "not 15 to 120"},
    {"a huge period", "otpauth://totp/x?secret=" + kSecret + "&period=99999999999", false,
     HmacAlgorithm::kSha1, 0, 0, "not 15 to 120"},
    {"a space inside", "otpauth://totp/John Caller?secret=" + kSecret, false, HmacAlgorithm::kSha1,
     0, 0, "a space or a control byte"},
};

TEST(KeyUri, ReadsTimeBasedKeysWithinTheGatesBoundsAndNothingElse) {
  for (const UriCase& row : kUriCases) {
    OneTimeKey key;
    std::string problem;
    EXPECT_EQ(readKeyUri(row.uri, &key, &problem), row.read) << row.sentence << ": " << problem;
    if (row.read) {
      EXPECT_EQ(key.algorithm, row.algorithm) << row.sentence;
      EXPECT_EQ(key.digits, row.digits) << row.sentence;
      EXPECT_EQ(key.period, row.period) << row.sentence;
      EXPECT_GE(key.secret.size(), kMinSecretBytes) << row.sentence;
      continue;
    }
    EXPECT_NE(problem.find(row.problem), std::string::npos) << row.sentence << ": " << problem;
    EXPECT_EQ(problem.find("GEZDGNBV"), std::string::npos) << "never the secret: " << problem;
  }
}

TEST(KeyUri, TheSecretIsTheBase32DecodedBytes) {
  OneTimeKey key;
  std::string problem;
  ASSERT_TRUE(readKeyUri("otpauth://totp/x?secret=" + kSecret, &key, &problem));
  EXPECT_EQ(key.secret, "12345678901234567890");
}

TEST(KeyUri, AKeyWrittenOutReadsBackAsTheSameKey) {
  OneTimeKey key;
  key.secret = std::string("\x00\xff\x10 secret bytes \x7f", 18);
  key.algorithm = HmacAlgorithm::kSha256;
  key.digits = 8;
  key.period = 45;
  const std::string uri = formatKeyUri(key, "John Caller", "Dragon's Lair BBS");
  EXPECT_EQ(uri.rfind("otpauth://totp/Dragon%27s%20Lair%20BBS:John%20Caller?secret=", 0), 0u)
      << uri;
  EXPECT_NE(uri.find("&issuer=Dragon%27s%20Lair%20BBS"), std::string::npos) << uri;
  OneTimeKey read;
  std::string problem;
  ASSERT_TRUE(readKeyUri(uri, &read, &problem)) << problem;
  EXPECT_EQ(read.secret, key.secret);
  EXPECT_EQ(read.algorithm, key.algorithm);
  EXPECT_EQ(read.digits, key.digits);
  EXPECT_EQ(read.period, key.period);
  key.algorithm = HmacAlgorithm::kSha1;
  key.digits = 6;
  key.period = 30;
  EXPECT_EQ(formatKeyUri(key, "Jo", ""), "otpauth://totp/Jo?secret=" + encodeBase32(key.secret))
      << "the defaults and an empty issuer are left out";
}

TEST(Base32, EncodesAsTheStandardWritesIt) {
  // RFC 4648's own examples, without their padding.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "MY"},
      {"fo", "MZXQ"},
      {"foo", "MZXW6"},
      {"foob", "MZXW6YQ"},
      {"fooba", "MZXW6YTB"},
      {"foobar", "MZXW6YTBOI"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encodeBase32(bytes), text) << bytes;
    std::string back;
    ASSERT_TRUE(decodeBase32(text, &back)) << text;
    EXPECT_EQ(back, bytes) << text;
  }
}

}  // namespace
