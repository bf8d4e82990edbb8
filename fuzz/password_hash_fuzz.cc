// Configuration line 4 read as a password hash, on arbitrary bytes. Beyond
// not crashing, every input must keep:
//  - a line that does not begin "$argon2" is plain, and has no problem;
//  - a bad hash has a problem to tell, in a short line of the gate's own
//    words, whatever the length of the line;
//  - a hash keeps the gate's bounds (64 MiB, 10 passes, 4 lanes, 8 KiB a
//    lane, a salt of 8 bytes, a hash of 4) and writes back to a line that
//    reads as the same hash;
//  - a cheap hash is computed and matches neither an empty attempt nor,
//    but for the rarest chance, the line itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/password_hash.h"
#include "fuzz/fuzz_support.h"

namespace {

bool same(const PasswordHash& a, const PasswordHash& b) {
  return a.memoryKib == b.memoryKib && a.passes == b.passes && a.lanes == b.lanes &&
         a.salt == b.salt && a.hash == b.hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string line(reinterpret_cast<const char*>(bytes), size);
  const std::string detail = "line '" + printable(line) + "'";
  PasswordHash hash;
  std::string problem;
  const PasswordForm form = readPasswordForm(line, &hash, &problem);
  const bool hashLike = line.rfind("$argon2", 0) == 0;
  if ((form == PasswordForm::kPlain) == hashLike)
    ruleBroken("plain exactly when the line does not begin $argon2", detail);
  if (form == PasswordForm::kPlain && !problem.empty()) ruleBroken("plain has no problem", detail);
  if (form == PasswordForm::kBadHash) {
    if (problem.empty()) ruleBroken("a bad hash says what is wrong", detail);
    if (problem.size() > 120) ruleBroken("the problem is one short line", detail);
    return 0;
  }
  if (form != PasswordForm::kHash) return 0;
  if (hash.memoryKib > kMaxHashMemoryKib || hash.passes > kMaxHashPasses ||
      hash.lanes > kMaxHashLanes || hash.passes < 1 || hash.lanes < 1 ||
      hash.memoryKib < 8 * hash.lanes || hash.salt.size() < 8 || hash.hash.size() < 4)
    ruleBroken("a hash keeps the gate's bounds", detail);
  PasswordHash again;
  std::string againProblem;
  if (readPasswordForm(formatPasswordHash(hash), &again, &againProblem) != PasswordForm::kHash ||
      !same(hash, again))
    ruleBroken("a hash writes back as the same hash", detail);
  // Only cheap ones: a fuzzer that paid 64 MiB and 10 passes an input would
  // find little else.
  if (uint64_t{hash.memoryKib} * hash.passes <= 256 && hash.hash.size() <= 256) {
    std::string failure;
    if (passwordHashMatches(hash, "", &failure))
      ruleBroken("an empty attempt never matches", detail);
    if (passwordHashMatches(hash, line.substr(0, 20), &failure) && hash.hash.size() >= 8)
      ruleBroken("a line is not its own password", detail);
    if (!failure.empty()) ruleBroken("a cheap hash can be computed", detail + ": " + failure);
  }
  return 0;
}
