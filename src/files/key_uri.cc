// The key URI read strictly where the gate depends on it (the secret and
// the three numbers) and leniently elsewhere, since every app and every
// site writes the rest a little differently.
#include "files/key_uri.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/wipe.h"
#include "files/split_at.h"

namespace {

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kScheme[] = "otpauth://";

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperCased(a[i]) != upperCased(b[i])) return false;
  return true;
}

int base32Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX escapes undone; false for one cut short or not in hex.
bool percentDecoded(const std::string& text, std::string* out) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) {
      wipeText(decoded);
      return false;
    }
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) {
      wipeText(decoded);
      return false;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  *out = std::move(decoded);
  return true;
}

std::string percentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A small decimal number: digits only, at most four of them.
bool smallNumber(const std::string& text, int* value) {
  uint64_t number = 0;
  if (!parseDigits(text, 4, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}

bool fail(std::string* problem, const std::string& what) {
  *problem = what;
  return false;
}

}  // namespace

std::string encodeBase32(const std::string& bytes) {
  std::string text;
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    acc = ((acc << 8) | byte) & 0xFFFF;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text += kBase32[(acc >> bits) & 31];
    }
  }
  if (bits > 0) text += kBase32[(acc << (5 - bits)) & 31];
  return text;
}

bool decodeBase32(const std::string& text, std::string* bytes) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == '=') --length;
  // 8 characters carry 5 bytes; 1, 3 or 6 left over carry no whole byte.
  const size_t over = length % 8;
  if (over == 1 || over == 3 || over == 6) return false;
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    const int value = base32Value(text[i]);
    if (value < 0) {
      wipeText(out);
      return false;
    }
    acc = ((acc << 5) | static_cast<uint32_t>(value)) & 0xFFF;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  *bytes = std::move(out);
  return true;
}

bool readKeyUri(const std::string& uri, OneTimeKey* key, std::string* problem) {
  const std::string scheme = kScheme;
  if (uri.size() < scheme.size() || !sameIgnoringCase(uri.substr(0, scheme.size()), scheme))
    return fail(problem, "the key is not an otpauth://totp/ URI");
  for (unsigned char c : uri)
    if (c <= 0x20 || c >= 0x7F) return fail(problem, "the key holds a space or a control byte");
  const size_t slash = uri.find('/', scheme.size());
  const std::string type = uri.substr(scheme.size(), slash - scheme.size());
  if (sameIgnoringCase(type, "hotp"))
    return fail(problem, "the key counts (hotp); only time-based (totp) keys are taken");
  if (slash == std::string::npos || !sameIgnoringCase(type, "totp"))
    return fail(problem, "the key is not an otpauth://totp/ URI");
  // What follows a '#' is no part of what the URI hands over. Every copy
  // of the URI's text is wiped on the way out, since it holds the secret.
  std::string rest = uri.substr(slash + 1, uri.find('#') - slash - 1);
  const size_t question = rest.find('?');
  std::vector<std::string> parameters;
  if (question != std::string::npos) {
    rest.erase(0, question + 1);
    parameters = splitAt(rest, '&');
  }
  wipeText(rest);
  OneTimeKey read;
  struct Wiped {
    std::vector<std::string>& parts;
    std::string& secret;
    ~Wiped() {
      for (std::string& part : parts) wipeText(part);
      wipeText(secret);
    }
  } wiped{parameters, read.secret};

  bool seen[4] = {false, false, false, false};  // secret, algorithm, digits, period
  const char* const names[4] = {"secret", "algorithm", "digits", "period"};
  for (std::string& parameter : parameters) {
    const size_t equals = parameter.find('=');
    int which = -1;
    for (int i = 0; i < 4; ++i)
      if (sameIgnoringCase(parameter.substr(0, equals), names[i])) which = i;
    if (which < 0) continue;
    if (seen[which]) return fail(problem, std::string("the key gives ") + names[which] + "= twice");
    seen[which] = true;
    std::string value;
    if (equals != std::string::npos) {
      // The value is cut out in place, so that no copy of it is left over.
      parameter.erase(0, equals + 1);
      if (!percentDecoded(parameter, &value)) value.clear();
    }
    if (value.empty())
      return fail(problem, std::string("the key's ") + names[which] +
                               "= has no value, or a %-escape that is not two hex digits");
    int number = 0;
    switch (which) {
      case 0: {
        const bool decoded = decodeBase32(value, &read.secret);
        wipeText(value);
        if (!decoded) return fail(problem, "the key's secret is not base32 (A to Z and 2 to 7)");
        if (read.secret.size() < kMinSecretBytes)
          return fail(problem, "the key's secret is shorter than 80 bits (16 base32 characters)");
        if (read.secret.size() > kMaxSecretBytes)
          return fail(problem, "the key's secret is longer than 1024 bits");
        break;
      }
      case 1:
        if (sameIgnoringCase(value, "SHA1")) {
          read.algorithm = HmacAlgorithm::kSha1;
        } else if (sameIgnoringCase(value, "SHA256")) {
          read.algorithm = HmacAlgorithm::kSha256;
        } else if (sameIgnoringCase(value, "SHA512")) {
          read.algorithm = HmacAlgorithm::kSha512;
        } else {
          return fail(problem, "the key's algorithm= is none of SHA1, SHA256 and SHA512");
        }
        break;
      case 2:
        if (!smallNumber(value, &number) || number < kMinCodeDigits || number > kMaxCodeDigits)
          return fail(problem, "the key's digits= is not 6, 7 or 8");
        read.digits = number;
        break;
      case 3:
        if (!smallNumber(value, &number) || number < kMinCodePeriod || number > kMaxCodePeriod)
          return fail(problem, "the key's period= is not 15 to 120 seconds");
        read.period = number;
        break;
    }
  }
  if (!seen[0]) return fail(problem, "the key has no secret=");
  wipeText(key->secret);
  *key = read;
  return true;
}

std::string formatKeyUri(const OneTimeKey& key, const std::string& account,
                         const std::string& issuer) {
  std::string uri = std::string(kScheme) + "totp/";
  if (!issuer.empty()) uri += percentEncoded(issuer) + ":";
  uri += percentEncoded(account) + "?secret=" + encodeBase32(key.secret);
  if (key.algorithm == HmacAlgorithm::kSha256) uri += "&algorithm=SHA256";
  if (key.algorithm == HmacAlgorithm::kSha512) uri += "&algorithm=SHA512";
  if (key.digits != 6) uri += "&digits=" + std::to_string(key.digits);
  if (key.period != 30) uri += "&period=" + std::to_string(key.period);
  if (!issuer.empty()) uri += "&issuer=" + percentEncoded(issuer);
  return uri;
}
