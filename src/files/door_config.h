// The twelve-line configuration file, read from file 1 in two batches: lines
// 1 to 3 at start-up, lines 4 to 12 after the door information file. A value
// whose read fails keeps its start value (empty or 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_numbers.h"
#include "files/password_hash.h"

struct DoorConfig {
  std::string infoPath;  // 1: path of SFDOORS.DAT, the whole line
  // Where line 1 held its first control byte (a NUL the read dropped
  // included), npos for none: a report shows the path only up to there, for
  // behind a NUL the line may run on into the password.
  size_t infoPathClean = std::string::npos;
  int32_t askThreshold = 0;    // 2: line-11 values below this pass
  std::string localAsk;        // 3: first letter "N" lets local runs pass
  std::string password;        // 4: the whole line, compared byte for byte
  int16_t tries = 0;           // 5: below 1 means none
  std::string mask;            // 6: echoed for every accepted character
  std::string promptFiles[4];  // 7-9: prompt screens of sets 1 to 3 ([0] unused)
  std::string accessFiles[4];  // 10-12: access screens of sets 1 to 3 ([0] unused)
  // The file's lines the display files were read from, which a comma or a
  // word behind a number moves on from 7 to 12 ([0] unused; 0: not read).
  int32_t promptLines[4] = {};
  int32_t accessLines[4] = {};
  // A number of tries that does not fit 16 bits: the field as written and
  // the file's line it stood on (triesLine 0: the tries fitted, or their
  // read failed otherwise).
  std::string triesWritten;
  int32_t triesLine = 0;
  // How line 4 reads: a plain password, an Argon2id hash, or a line that
  // begins like a hash and is none (what is wrong with it in words).
  PasswordForm passwordForm = PasswordForm::kPlain;
  PasswordHash passwordHash;
  std::string passwordProblem;
};

// Lines 1 to 3 from file 1, which stays open. Each read is one step.
void readConfigStart(DoorConfig& config);
// Lines 4 to 12 from file 1, then closes file 1; decides how line 4 reads.
void readConfigRest(DoorConfig& config);
