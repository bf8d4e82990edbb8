// TOLVANE_SANDBOX=off is for a sysop who must follow the gate with a
// tracer (which the sandbox refuses); any other value leaves it on.
#include "run/sandbox_entry.h"

#include <string>

#include "caller/run_log.h"
#include "console/console.h"
#include "files/door_config.h"
#include "line/serial_device.h"
#include "platform/filesys.h"
#include "platform/log_sink.h"
#include "platform/process.h"
#include "platform/sandbox.h"
#include "run/code_check.h"
#include "run/hash_turn.h"
#include "run/lockout.h"
#include "step/step.h"

JudgeReady judgeReady(const DoorConfig& config, const std::string& configPath,
                      const std::string& user, const std::string& keysPath,
                      const KeysFileRead& keys) {
  JudgeReady ready;
  SandboxFiles& files = ready.files;
  if (test([&] { return keys.found; })) ready.codesRecord = usedCodesFileReady(keys.key, keysPath);
  if (test([&] { return !ready.codesRecord.empty(); }))
    files.readWrite.push_back(ready.codesRecord);
  // A caller with a key is counted in the record of its codes.
  ready.lockout = settleLockout(configPath, user, !keysPath.empty(), ready.codesRecord);
  const std::string& state = ready.lockout.path;
  if (test([&] { return !state.empty() && state != ready.codesRecord; }))
    files.readWrite.push_back(state);
  std::string log;
  step([&] { log = prepareRunLog(); });
  if (test([&] { return !log.empty(); })) files.append.push_back(log);
  // The hashes take turns through slot files. (libgcrypt, for the hash or
  // a caller's one-time codes, was loaded and started before the line
  // opened.)
  if (test([&] { return config.passwordForm == PasswordForm::kHash; })) {
    ready.slots = hashSlotsReady(configPath);
    for (const std::string& slot : ready.slots.paths())
      step([&] { files.readWrite.push_back(slot); });
  }
  return ready;
}

void enterLineSandbox(DoorConfig& config, SandboxFiles files) {
  // Opened later by the names found now, so that no directory has to be
  // listed for a name written in another case.
  std::string* displayFiles[] = {&config.promptFiles[1], &config.promptFiles[2],
                                 &config.promptFiles[3], &config.accessFiles[1],
                                 &config.accessFiles[2], &config.accessFiles[3]};
  for (std::string* path : displayFiles) {
    step([&] {
      *path = fsFullPath(*path);
      files.read.push_back(*path);
    });
  }
  step([&] { files.lineDevice = lineDevicePath(); });
  step([&] {
    const std::string node = environmentValue("SBBSNODE");
    if (!node.empty()) files.createIn.push_back(node);
  });

  if (test([] { return environmentValue("TOLVANE_SANDBOX") == "off"; })) {
    step([] { printLine("No sandbox: TOLVANE_SANDBOX is off"); });
    noteLogSandbox(sandboxWord(SandboxLevel::kNone));
    return;
  }
  SandboxLevel level = SandboxLevel::kNone;
  std::string missing;
  step([&] { level = enterSandbox(files, &missing); });
  if (test([&] { return !missing.empty(); })) {
    step([&] {
      printLine((level == SandboxLevel::kNone ? "No sandbox: " : "Sandbox partial: ") + missing);
    });
  }
  noteLogSandbox(sandboxWord(level));
}
