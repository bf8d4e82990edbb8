// What the gate gives up once the caller's line is open, before the first
// byte from it is read: from then on a fault in what parses the caller's
// bytes finds a process that can start no program, make no process, open no
// new network connection and touch no file but the few named here.
//  1. It holds for the rest of the process and cannot be undone.
//  2. A platform or kernel that has only part of it sets up that part; the
//     answer says how much, and `missing` says in words what is not held.
//     Nothing else of the run changes: a sandbox that cannot be set up is
//     never a refusal or a pass.
//  3. Files already open stay usable (the console's file, the line).
#pragma once

#include <string>
#include <vector>

enum class SandboxLevel { kFull, kPartial, kNone };

// The files the rest of the run may still open, each by a path it can be
// found by now. A file to be written must exist already: what may be made
// is named by its directory alone.
struct SandboxFiles {
  std::vector<std::string> read;       // read only (the display files)
  std::vector<std::string> readWrite;  // read and rewritten in place (the lockout's state)
  std::vector<std::string> append;     // written at its end (the run log)
  std::vector<std::string> createIn;   // directories a new empty file may be made in
  // The line's device, opened again to put its modes back once the kernel
  // has hung it up; "" when the line is no modem line.
  std::string lineDevice;
};

// Gives up, for good, all this platform can of everything but `files`.
SandboxLevel enterSandbox(const SandboxFiles& files, std::string* missing);

// "full", "partial" or "none", as the run's record names the level.
const char* sandboxWord(SandboxLevel level);
