// Time-based one-time codes (RFC 6238) of a user's key: the code of a time
// step, and whether what the caller typed is the code of the step now or of
// the step either side of it (the phone's clock and the gate's need not
// agree to the second). The time step of a moment is its seconds since 1970
// (UTC) divided by the key's period; a code is its HMAC-based one-time
// password (RFC 4226) of that count, with the key's digits.
#pragma once

#include <cstdint>
#include <string>

#include "files/key_uri.h"

// The step `seconds` falls in.
int64_t codeStep(const OneTimeKey& key, int64_t seconds);

// The code of `step`, `key.digits` decimal digits with leading zeros. False,
// with the reason, when the HMAC cannot be computed.
bool oneTimeCode(const OneTimeKey& key, int64_t step, std::string* code, std::string* failure);

struct CodeMatch {
  bool matched = false;
  int64_t step = 0;  // the latest step of the window whose code it is
};

// Whether `attempt` is the code of the step of `now`, of the one before or
// of the one after. Spaces in it do not count: apps show a code as
// "123 456", and callers type what they see. Every code of the window is computed and compared with
// every byte looked at, so the time taken tells nothing of which step (or
// which digit) was right. False, with the reason, when a code cannot be
// computed.
bool matchCode(const OneTimeKey& key, const std::string& attempt, int64_t now, CodeMatch* match,
               std::string* failure);

// A name for `key` that says nothing of its secret, for the record of the
// codes it has had taken: 32 hex digits of an HMAC under the secret, the
// same for the same secret wherever it is written, whatever its length of
// code, period or hash.
bool keyRecordName(const OneTimeKey& key, std::string* name, std::string* failure);
