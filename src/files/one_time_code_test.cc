#include "files/one_time_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OneTimeKey rfcKey(HmacAlgorithm algorithm) {
  // The seeds of RFC 6238's appendix: "12345678901234567890" repeated to
  // the length of the hash.
  const std::string seed = "1234567890123456789012345678901234567890123456789012345678901234";
  OneTimeKey key;
  key.algorithm = algorithm;
  key.secret = seed.substr(0, algorithm == HmacAlgorithm::kSha1     ? 20
                              : algorithm == HmacAlgorithm::kSha256 ? 32
                                                                    : 64);
  key.digits = 8;
  key.period = 30;
  return key;
}

struct Vector {
  int64_t seconds;
  const char* sha1;
  const char* sha256;
  const char* sha512;
};

// Each row: at this moment, the three keys of RFC 6238's tests give these
// eight-digit codes (its appendix B).
const Vector kVectors[] = {
    {59, "94287082", "46119246", "90693936"},
    {1111111109, "07081804", "68084774", "25091201"},
    {1111111111, "14050471", "67062674", "99943326"},
    {1234567890, "89005924", "91819424", "93441116"},
    {2000000000, "69279037", "90698825", "38618901"},
    {20000000000, "65353130", "77737706", "47863826"},
};

TEST(OneTimeCode, GivesTheCodesOfTheStandardsOwnTests) {
  for (const Vector& row : kVectors) {
    const std::pair<HmacAlgorithm, const char*> cases[] = {{HmacAlgorithm::kSha1, row.sha1},
                                                           {HmacAlgorithm::kSha256, row.sha256},
                                                           {HmacAlgorithm::kSha512, row.sha512}};
    for (const auto& [algorithm, expected] : cases) {
      const OneTimeKey key = rfcKey(algorithm);
      std::string code;
      std::string failure;
      ASSERT_TRUE(oneTimeCode(key, codeStep(key, row.seconds), &code, &failure)) << failure;
      EXPECT_EQ(code, expected) << row.seconds << " with algorithm " << static_cast<int>(algorithm);
    }
  }
}

TEST(OneTimeCode, SixAndSevenDigitsAreTheLastDigitsOfTheSameNumber) {
  OneTimeKey key = rfcKey(HmacAlgorithm::kSha1);
  std::string code;
  std::string failure;
  key.digits = 6;
  ASSERT_TRUE(oneTimeCode(key, codeStep(key, 59), &code, &failure));
  EXPECT_EQ(code, "287082");
  key.digits = 7;
  ASSERT_TRUE(oneTimeCode(key, codeStep(key, 1111111109), &code, &failure));
  EXPECT_EQ(code, "7081804") << "a leading zero of eight digits is gone in seven";
}

TEST(OneTimeCode, TheStepIsTheMomentDividedByThePeriodRoundedDown) {
  OneTimeKey key;
  key.period = 30;
  EXPECT_EQ(codeStep(key, 0), 0);
  EXPECT_EQ(codeStep(key, 29), 0);
  EXPECT_EQ(codeStep(key, 30), 1);
  EXPECT_EQ(codeStep(key, -1), -1);
  key.period = 120;
  EXPECT_EQ(codeStep(key, 1700000000), 14166666);
}

// The window: the step of the moment and the one either side, no further.
TEST(OneTimeCode, IsTakenForTheStepOfTheMomentAndTheOneEitherSide) {
  const OneTimeKey key = rfcKey(HmacAlgorithm::kSha1);
  const int64_t now = 1111111111;  // step 37037037, 1 s into it
  struct Row {
    const char* sentence;
    int64_t step;
    bool matched;
  };
  const Row rows[] = {
      {"two steps back", 37037035, false},  {"the step before", 37037036, true},
      {"the step now", 37037037, true},     {"the step after", 37037038, true},
      {"two steps ahead", 37037039, false},
  };
  for (const Row& row : rows) {
    std::string code;
    std::string failure;
    ASSERT_TRUE(oneTimeCode(key, row.step, &code, &failure));
    CodeMatch match;
    ASSERT_TRUE(matchCode(key, code, now, &match, &failure)) << failure;
    EXPECT_EQ(match.matched, row.matched) << row.sentence;
    if (row.matched) {
      EXPECT_EQ(match.step, row.step) << row.sentence;
    }
  }
  CodeMatch match;
  std::string failure;
  ASSERT_TRUE(matchCode(key, "1405 0471", now, &match, &failure));
  EXPECT_TRUE(match.matched) << "spaces, as the app shows the code, do not count";
  for (const char* typed : {"", "1405047", "140504711", "14O50471", "14-050471"}) {
    ASSERT_TRUE(matchCode(key, typed, now, &match, &failure));
    EXPECT_FALSE(match.matched) << "'" << typed << "' is not the code";
  }
}

TEST(OneTimeCode, TheRecordNameIsTheSameForTheSameSecretAndSaysNothingOfIt) {
  OneTimeKey key = rfcKey(HmacAlgorithm::kSha1);
  std::string first;
  std::string again;
  std::string other;
  std::string failure;
  ASSERT_TRUE(keyRecordName(key, &first, &failure));
  ASSERT_TRUE(keyRecordName(key, &again, &failure));
  key.period = 60;
  key.digits = 8;
  key.algorithm = HmacAlgorithm::kSha256;
  ASSERT_TRUE(keyRecordName(key, &again, &failure));
  key.secret[0] ^= 1;
  ASSERT_TRUE(keyRecordName(key, &other, &failure));
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_EQ(first, again) << "the same secret with another period, length and hash";
  EXPECT_NE(first, other) << "another secret is another key";
}

}  // namespace
