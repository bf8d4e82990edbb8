// A user's one-time-code key in the key URI format every authenticator app
// reads:
//   otpauth://totp/LABEL?secret=BASE32[&algorithm=SHA1|SHA256|SHA512]
//                        [&digits=6..8][&period=15..120][&issuer=NAME]
// The label and the issuer only name the key in the app; the gate goes by
// the secret and the three numbers (SHA1, 6 digits and 30 seconds when not
// given). Parameters the gate does not use are passed over; one it uses
// given twice, or out of its range, is a mistake. A problem is told in the
// gate's own words and never quotes the URI, which holds the secret.
#pragma once

#include <cstddef>
#include <string>

#include "files/totp_hmac.h"

// A secret shorter than 80 bits is refused; one longer than 1024 is no key
// anyone has made.
constexpr size_t kMinSecretBytes = 10;
constexpr size_t kMaxSecretBytes = 128;
constexpr int kMinCodeDigits = 6;
constexpr int kMaxCodeDigits = 8;
constexpr int kMinCodePeriod = 15;
constexpr int kMaxCodePeriod = 120;

struct OneTimeKey {
  std::string secret;  // decoded bytes
  HmacAlgorithm algorithm = HmacAlgorithm::kSha1;
  int digits = 6;
  int period = 30;  // seconds
};

// False, with what is wrong in `problem`, for anything but a time-based key
// within the bounds above.
bool readKeyUri(const std::string& uri, OneTimeKey* key, std::string* problem);

// The URI of `key` for the app, labelled "ISSUER:ACCOUNT" (or "ACCOUNT"
// without an issuer), the defaults left out.
std::string formatKeyUri(const OneTimeKey& key, const std::string& account,
                         const std::string& issuer);

// Base32 (RFC 4648) in capitals without padding.
std::string encodeBase32(const std::string& bytes);
// Either case, padding at the end taken or left out; false for any other
// character or for a length no byte string has.
bool decodeBase32(const std::string& text, std::string* bytes);
