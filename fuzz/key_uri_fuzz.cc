// A keys-file line's key URI, on arbitrary bytes. Beyond not crashing,
// every input must keep:
//  - a key that is read keeps the gate's bounds: a secret of 80 to 1024
//    bits, 6 to 8 digits, a period of 15 to 120 seconds;
//  - it writes back to a URI that reads as the same key;
//  - a URI that is refused has a problem to tell, in one short line of
//    printable text that never quotes the secret it was given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/key_uri.h"
#include "fuzz/fuzz_support.h"

namespace {

bool same(const OneTimeKey& a, const OneTimeKey& b) {
  return a.secret == b.secret && a.algorithm == b.algorithm && a.digits == b.digits &&
         a.period == b.period;
}

// The value of the first "secret=" behind the '?', up to the next '&' or
// '#', when it looks like a secret: twelve characters or more, each one
// base32 takes (the gate's own words hold none so long).
std::string secretGiven(const std::string& uri) {
  const size_t at = uri.find("secret=", uri.find('?'));
  if (uri.find('?') == std::string::npos || at == std::string::npos) return "";
  const size_t from = at + 7;
  const std::string value = uri.substr(from, uri.find_first_of("&#", from) - from);
  if (value.size() < 12) return "";
  for (char c : value)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) return "";
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string uri(reinterpret_cast<const char*>(bytes), size);
  const std::string detail = "uri '" + printable(uri) + "'";
  OneTimeKey key;
  std::string problem;
  if (!readKeyUri(uri, &key, &problem)) {
    if (problem.empty()) ruleBroken("a refused URI says what is wrong", detail);
    if (problem.size() > 100) ruleBroken("the problem is one short line", detail);
    for (unsigned char c : problem)
      if (c < 0x20 || c > 0x7e) ruleBroken("the problem is printable text", detail);
    const std::string secret = secretGiven(uri);
    if (!secret.empty() && problem.find(secret) != std::string::npos)
      ruleBroken("the problem never quotes the secret", detail);
    return 0;
  }
  if (key.secret.size() < kMinSecretBytes || key.secret.size() > kMaxSecretBytes ||
      key.digits < kMinCodeDigits || key.digits > kMaxCodeDigits || key.period < kMinCodePeriod ||
      key.period > kMaxCodePeriod)
    ruleBroken("a key keeps the gate's bounds", detail);
  OneTimeKey again;
  std::string againProblem;
  const std::string written = formatKeyUri(key, uri.substr(0, 16), "BBS");
  if (!readKeyUri(written, &again, &againProblem) || !same(key, again))
    ruleBroken("a key writes back as the same key", detail + ": " + againProblem);
  return 0;
}
