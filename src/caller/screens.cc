// Display files go out line by line without their line ends: the screen's
// own control sequences and the terminal's wrapping do the layout, so a file
// reaches both sides as the concatenation of its lines.
#include "caller/screens.h"

#include <string>

#include "base/text.h"
#include "console/console.h"
#include "files/file_numbers.h"
#include "files/text_record_reader.h"
#include "line/serial.h"
#include "step/step.h"

namespace {

// A line goes out in parts of this size, so that a display file with a
// line of many megabytes (or none at all) never needs that much memory.
// Real screens have far shorter lines: for them one line is one part, and
// the steps are those of a whole-line copy.
constexpr size_t kLinePartBytes = 64 * 1024;

template <typename Sink>
void sendFile(const std::string& path, Sink sink) {
  // A file that vanished since the probe is skipped: the open fails under the
  // trap, and with nothing open every later read fails too.
  if (!step([&] { openForReading(path, kDisplayFile); })) return;
  for (;;) {
    bool end = true;
    // An end test that fails (a file that cannot be read as data) ends the
    // copy; going on would read the same failure for ever.
    if (!step([&] { end = atEnd(kDisplayFile); }) || end) break;
    // Each part is a read step and a send step; a read that fails gives up
    // the rest of the line, as a failed whole-line read would.
    LinePart part;
    std::string text;
    while (step([&] { text = readLinePart(kDisplayFile, part, kLinePartBytes); })) {
      step([&] { sink(text); });
      if (part.ended) break;
    }
  }
  step([] { closeFiles({kDisplayFile}); });
}

}  // namespace

ScreenSet chooseScreenSet(bool ansi, bool rip) { return rip ? 3 : ansi ? 2 : 1; }

void sendFileLocal(const std::string& path) {
  sendFile(path, [](const std::string& line) { writeText(line); });
}

void sendFileRemote(const std::string& path) {
  sendFile(path, [](const std::string& line) { sendText(line); });
}

void showScreen(const std::string& localPath, const std::string& remotePath) {
  // The operator's copy is complete before the caller sees the first byte.
  sendFileLocal(localPath);
  sendFileRemote(remotePath);
}
