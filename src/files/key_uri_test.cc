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
    {.sentence = "a secret alone gives SHA1, 6 digits and 30 seconds",
     .uri = "otpauth://totp/BBS:John?secret=" + kSecret,
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 30,
     .problem = ""},
    {.sentence = "every parameter given",
     .uri = "otpauth://totp/BBS:John?secret=" + kSecret +
            "&algorithm=SHA512&digits=8&period=60&issuer=BBS",
     .read = true,
     .algorithm = HmacAlgorithm::kSha512,
     .digits = 8,
     .period = 60,
     .problem = ""},
    {.sentence = "SHA256, 7 digits, the shortest period",
     .uri = "otpauth://totp/x?algorithm=SHA256&digits=7&period=15&secret=" + kSecret,
     .read = true,
     .algorithm = HmacAlgorithm::kSha256,
     .digits = 7,
     .period = 15,
     .problem = ""},
    {.sentence = "the longest period",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&period=120",
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 120,
     .problem = ""},
    {.sentence = "scheme, type, names and values in any case",
     .uri = "OTPAUTH://TOTP/x?SECRET=" + std::string("gezdgnbvgy3tqojqgezdgnbvgy3tqojq") +
            "&Algorithm=sha256",
     .read = true,
     .algorithm = HmacAlgorithm::kSha256,
     .digits = 6,
     .period = 30,
     .problem = ""},
    {.sentence = "a padded secret",
     .uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGE======",
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 30,
     .problem = ""},
    {.sentence = "an empty label, parameters the gate does not use, an empty one",
     .uri = "otpauth://totp/?image=https%3A%2F%2Fx&&secret=" + kSecret + "&counter=3&",
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 30,
     .problem = ""},
    {.sentence = "a fragment behind the parameters",
     .uri = "otpauth://totp/x?secret=" + kSecret + "#digits=9",
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 30,
     .problem = ""},
    {.sentence = "a percent-escaped secret",
     .uri = "otpauth://totp/x?secret=%47EZDGNBVGY3TQOJQ",
     .read = true,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 6,
     .period = 30,
     .problem = ""},

    {.sentence = "no URI at all",
     .uri = "JBSWY3DPEHPK3PXP",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not an otpauth://totp/ URI"},
    {.sentence = "another scheme",
     .uri = "https://totp/x?secret=" + kSecret,
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not an otpauth://totp/ URI"},
    {.sentence = "a counter-based key",
     .uri = "otpauth://hotp/x?secret=" + kSecret + "&counter=1",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "hotp"},
    {.sentence = "a type and no label",
     .uri = "otpauth://totp",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not an otpauth://totp/ URI"},
    {.sentence = "no parameters",
     .uri = "otpauth://totp/x",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "no secret="},
    {.sentence = "no secret",
     .uri = "otpauth://totp/x?digits=6",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "no secret="},
    {.sentence = "an empty secret",
     .uri = "otpauth://totp/x?secret=",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "no value"},
    {.sentence = "a secret of 79 bits",
     .uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJ",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "shorter than 80 bits"},
    {.sentence = "a secret that is not base32",
     .uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJ1",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not base32"},
    {.sentence = "a secret of a length no bytes have",
     .uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQG",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not base32"},
    {.sentence = "a secret longer than 1024 bits",
     .uri = "otpauth://totp/x?secret=" + std::string(208, 'A'),
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "longer than 1024 bits"},
    {.sentence = "two secrets",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&secret=" + kSecret,
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "secret= twice"},
    {.sentence = "an escape cut short",
     .uri = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ%4",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "%-escape"},
    {.sentence = "MD5",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&algorithm=MD5",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "none of SHA1, SHA256 and SHA512"},
    {.sentence = "5 digits",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&digits=5",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 6, 7 or 8"},
    {.sentence = "9 digits",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&digits=9",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 6, 7 or 8"},
    {.sentence = "digits as a word",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&digits=six",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 6, 7 or 8"},
    {.sentence = "a period of 14 seconds",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&period=14",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 15 to 120"},
    {.sentence = "a period of 121 seconds",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&period=121",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 15 to 120"},
    {.sentence = "a huge period",
     .uri = "otpauth://totp/x?secret=" + kSecret + "&period=99999999999",
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "not 15 to 120"},
    {.sentence = "a space inside",
     .uri = "otpauth://totp/John Caller?secret=" + kSecret,
     .read = false,
     .algorithm = HmacAlgorithm::kSha1,
     .digits = 0,
     .period = 0,
     .problem = "a space or a control byte"},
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
