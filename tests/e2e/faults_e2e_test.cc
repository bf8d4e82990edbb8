// The caller hanging up, and the door being signalled, at every phase of a
// real run: after each byte of the prompt screen, while a password is typed,
// during the erase of a wrong try, during the access screen and during the
// hang-up, with the caller on a pty named as COM1, on the door's standard
// input and output, or on a socket the door inherits. Whatever the moment,
// the run must end the way that moment calls for, before its timer could,
// and leave every terminal it touched in the modes it found; a
// signalled gate must die of its signal, so that the BBS never reads it as
// a pass, and every other ending exits with its own status.
//
// Where the door stands when the fault comes is made exact by holding the
// output of a terminal (as a stopped terminal does): a send to a held line,
// or a write to a held console, waits there until it is let go.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"

namespace {

// The door's run timer. A door that ends only when it runs out has missed
// the fault it was given, and the timer cannot end a run sooner than this
// after it started: each door is waited for until then, since how much
// sooner it ends is the machine's business.
constexpr long long kRunTimerMs = 120000;
constexpr int kSeeMs = 20000;

const std::string kPassword = "MARIGOLD";
const std::string kWrong = "thistle";
const std::string kAccessMark = "Welcome in";

// The caller's line: a pty named by TOLVANE_COM1, the door's own standard
// input and output (a pty), or a socket it inherits. Only a terminal can be
// held, so cases that hold the line run on the first two.
enum class Line { kPty, kStdio, kSocket };
constexpr Line kLines[] = {Line::kPty, Line::kStdio};
constexpr Line kAllLines[] = {Line::kPty, Line::kStdio, Line::kSocket};

std::string lineName(Line line) {
  return line == Line::kPty ? " (COM1 pty)" : line == Line::kStdio ? " (stdio)" : " (fd socket)";
}

// Three lines, 40 bytes on the line.
const std::string kShortPrompt = "\x1b[2J\x1b[1;36m Members gate \x1b[0m\r\n\x1b[3;1H\r\nKey: ";
const std::string kShortAccess = "\x1b[1;32mWelcome in\x1b[0m\r\n, go ahead";

// Screens far longer than a pty holds, so that a caller who stops reading
// part-way leaves the door waiting in the middle of a send.
std::string longScreen(const std::string& first, const std::string& last, int lines) {
  std::string screen = first + "\r\n";
  for (int i = 0; i < lines; ++i) {
    std::string body(2000, static_cast<char>('a' + i % 26));
    screen += "\x1b[0m" + body + "\r\n";
  }
  return screen + last;
}
const std::string kLongPrompt = longScreen("\x1b[2J Members gate", "Key: ", 48);
const std::string kLongAccess = longScreen("\x1b[1;32mWelcome in\x1b[0m", ", go ahead", 80);

std::string describeModes(const termios& t) {
  char text[96];
  std::snprintf(text, sizeof text, "iflag %x oflag %x cflag %x lflag %x", t.c_iflag, t.c_oflag,
                t.c_cflag, t.c_lflag);
  return text;
}

std::string describeStatus(const Door& door) {
  if (!door.exited) return "still running";
  if (WIFEXITED(door.status)) return "exit status " + std::to_string(WEXITSTATUS(door.status));
  if (WIFSIGNALED(door.status)) return std::string("signal ") + strsignal(WTERMSIG(door.status));
  return "status " + std::to_string(door.status);
}

// The end of a side's output, where the endings are, in readable form.
std::string tail(const std::string& text) {
  std::string shown;
  for (unsigned char c : text.substr(text.size() > 300 ? text.size() - 300 : 0)) {
    if (c == '\r' || c == '\n' || (c >= 32 && c < 127)) {
      shown.push_back(static_cast<char>(c));
    } else {
      shown += '^';
      shown.push_back(static_cast<char>(c < 32 ? c + 64 : '?'));
    }
  }
  return shown;
}

struct Screens {
  std::string prompt = kShortPrompt;
  std::string access = kShortAccess;
  std::string mask = "*";
  int tries = 3;
};

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One call: a run of the door with its own files and ptys.
struct Call {
  Call(Line kind, const Screens& screens) : line(kind) {
    start.files = makeDoorDirectory();
    start.files.config[3] = kPassword;
    start.files.config[4] = std::to_string(screens.tries);
    start.files.config[5] = screens.mask;
    start.files.screens[1] = screens.prompt;
    start.files.screens[4] = screens.access;
    mask = screens.mask;
    promptSent = screenAsSent(screens.prompt);
    accessSent = screenAsSent(screens.access);
    if (line == Line::kStdio) {
      start.operatorSide = OperatorSide::kCallerStdio;
      start.env.push_back({"TOLVANE_COM1", "stdio"});
    }
    if (line == Line::kSocket) {
      callerOnSocket(start, "fd:");
    }
  }
  ~Call() {
    if (lineGate >= 0) close(lineGate);
    finishDoor(door);
    removeDoorDirectory(start.files);
  }
  bool begin() {
    if (start.files.dir.empty()) return false;
    writeDoorFiles(start.files);
    startedMs = nowMs();
    door = startDoor(start);
    return door.pid > 0;
  }
  // Waits for the door to end before its run timer could have ended it.
  bool endsBeforeItsTimer() {
    return waitExit(door, static_cast<int>(std::max(0LL, startedMs + kRunTimerMs - nowMs())));
  }

  // The operator's messages: the console's output, or standard error when
  // the caller's line is on standard input and output.
  const Capture& messages() const { return line == Line::kStdio ? door.errOut : door.operatorOut; }
  bool until(const std::function<bool()>& done) { return pumpUntil(door, done, kSeeMs); }
  bool callerHas(const std::string& text) {
    return until([&] { return contains(door.callerOut.data, text); });
  }
  bool messagesHave(const std::string& text) {
    return until([&] { return contains(messages().data, text); });
  }
  bool masksSeen(size_t count) {
    return until([&] { return countOf(door.callerOut.data, mask) == count; });
  }
  bool promptShown() { return callerHas(promptSent); }
  // Types `text` (no Enter) once the attempt listens; true when every key
  // has echoed on the caller's side.
  bool typed(const std::string& text) {
    const size_t before = countOf(door.callerOut.data, mask);
    return typeAttempt(door, door.caller, text, door.callerOut, mask) &&
           masksSeen(before + text.size());
  }
  // The same, and the operator's copy of every echo there too: the copy
  // follows the caller's, and a console held before the last of it was
  // written would hold the door there instead of where the test wants it.
  bool typedOnBothSides(const std::string& text) {
    const size_t before = countOf(messages().data, mask);
    return typed(text) &&
           until([&] { return countOf(messages().data, mask) == before + text.size(); });
  }
  bool keys(const std::string& text) {
    return write(door.caller, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // A wrong try typed in full; true once the door has erased it.
  bool wrongTry() {
    const size_t before = countOf(door.callerOut.data, erasure(kWrong.size()));
    return typed(kWrong) && keys("\r") && until([&] {
             return countOf(door.callerOut.data, erasure(kWrong.size())) == before + 1;
           });
  }
  // The door has got to its next wait (for a key, or at a held terminal)
  // after what it was last seen to write.
  bool waiting() { return pumpUntilAsleep(door, kSeeMs); }
  // `keys` sent to a door that waits for them, and the door waiting again
  // once it has acted on them: at the next wait they bring it to.
  bool keysActedOn(const std::string& text) {
    if (!waiting()) return false;
    const long sleeps = doorState(door).sleeps;
    return keys(text) && pumpUntilAsleep(door, kSeeMs, sleeps);
  }
  bool holdLine(bool held) {
    if (lineGate < 0) lineGate = openCallerSlave(door);
    return holdOutput(lineGate, held);
  }
  bool holdConsole(bool held) { return holdOutput(door.operatorSlave, held); }
  void hangUp() {
    hangUpCaller(door);
    if (lineGate >= 0) close(lineGate);
    lineGate = -1;
    holdConsole(false);
  }

  Line line;
  DoorStart start;
  Door door;
  std::string mask;
  std::string promptSent;
  std::string accessSent;
  int lineGate = -1;
  long long startedMs = 0;
};

enum class Ending {
  kCarrierDropped,             // "Carrier Dropped", exit status 3
  kFailure,                    // "Password Incorrect, Dropping Carrier", exit status 2
  kAccessOrCarrierDropped,     // the access screen went out whole (0), or the line went first (3)
  kSignalled,                  // died of the signal it was sent
  kSignalledOrCarrierDropped,  // SIGHUP on stdio at start-up, whether it is listened for yet
};

struct Fault {
  std::string says;
  Line line;
  Screens screens;
  // Brings the run to its moment; false when it never got there.
  std::function<bool(Call&)> moment;
  int signal;  // 0: the caller hangs up at the moment
  Ending ending;
  bool accessMayShow = false;
  bool heldFromStart = false;  // the caller's line held before the door starts
};

void expectEnding(Call& r, const Fault& f) {
  const std::string& says = f.says;
  ASSERT_TRUE(r.endsBeforeItsTimer()) << says << ": the door did not end";
  const Door& door = r.door;
  const std::string& messages = r.messages().data;
  const bool dropped = contains(messages, "Carrier Dropped");
  const bool failed = contains(messages, "Password Incorrect, Dropping Carrier");
  auto exitedWith = [&](RunOutcome outcome) {
    return WIFEXITED(door.status) && WEXITSTATUS(door.status) == static_cast<int>(outcome);
  };
  const bool killed =
      f.signal != 0 && WIFSIGNALED(door.status) && WTERMSIG(door.status) == f.signal;
  const std::string how = says + ": " + describeStatus(door) + "\n" + tail(messages);
  switch (f.ending) {
    case Ending::kCarrierDropped:
      EXPECT_TRUE(exitedWith(RunOutcome::kHungUp) && dropped && !failed) << how;
      break;
    case Ending::kFailure:
      EXPECT_TRUE(exitedWith(RunOutcome::kRefused) && failed && !dropped) << how;
      break;
    case Ending::kAccessOrCarrierDropped:
      // A caller who stopped reading cannot tell: the rest of the screen
      // may be waiting in the line when the door ends.
      EXPECT_TRUE(!failed) << how;
      EXPECT_TRUE(
          (exitedWith(RunOutcome::kHungUp) && dropped) ||
          (exitedWith(RunOutcome::kLetThrough) && !dropped && contains(messages, r.accessSent)))
          << how;
      break;
    case Ending::kSignalled:
      EXPECT_TRUE(killed) << how << "\na signalled gate must die of its signal";
      EXPECT_FALSE(killed && WCOREDUMP(door.status)) << how << "\nit dumped core";
      break;
    case Ending::kSignalledOrCarrierDropped:
      EXPECT_TRUE(killed || (exitedWith(RunOutcome::kHungUp) && dropped && !failed)) << how;
      break;
  }
  if (!f.accessMayShow) {
    EXPECT_FALSE(contains(door.callerOut.data, kAccessMark)) << says << ": the caller got access";
    EXPECT_FALSE(contains(messages, kAccessMark)) << says << ": the operator saw the access screen";
  }
  if (door.operatorSlave >= 0) {
    EXPECT_TRUE(sameModes(door.operatorModesAtStart, terminalModes(door.operatorSlave)))
        << says << ": the operator's terminal modes changed from "
        << describeModes(door.operatorModesAtStart) << " to "
        << describeModes(terminalModes(door.operatorSlave));
  }
  if (door.caller >= 0 && r.line != Line::kSocket) {
    EXPECT_TRUE(sameModes(door.callerModesAtStart, terminalModes(door.caller)))
        << says << ": the caller's line modes changed from "
        << describeModes(door.callerModesAtStart) << " to "
        << describeModes(terminalModes(door.caller));
  }
}

void runFaults(const std::vector<Fault>& faults) {
  runInParallel(faults.size(), [&](size_t i) {
    const Fault& f = faults[i];
    Call r(f.line, f.screens);
    r.start.callerOutputHeld = f.heldFromStart;
    // A signal whose default action dumps core must find nothing to dump.
    r.start.coreDumpsAllowed = true;
    ASSERT_TRUE(r.begin()) << f.says;
    ASSERT_TRUE(f.moment(r)) << f.says << ": the run never reached its moment\n"
                             << tail(r.messages().data) << "\nthe caller has "
                             << r.door.callerOut.data.size()
                             << " bytes: " << tail(r.door.callerOut.data) << "\n"
                             << describeStatus(r.door);
    if (f.signal != 0) {
      kill(r.door.pid, f.signal);
    } else {
      r.hangUp();
    }
    expectEnding(r, f);
    // A door that died with a terminal held leaves it so.
    if (f.signal != 0 && r.door.caller >= 0) r.holdLine(false);
    r.holdConsole(false);
  });
}

// Every byte position for a short text, evenly spread ones (both ends and
// the ends of lines included) for a long one.
std::vector<size_t> positions(const std::string& sent) {
  std::vector<size_t> at;
  const size_t step = sent.size() <= 64 ? 1 : sent.size() / 24;
  for (size_t k = 0; k < sent.size(); k += step) at.push_back(k);
  if (step > 1) at.push_back(sent.size() - 1);
  at.push_back(sent.size());
  return at;
}

// --- The moments ----------------------------------------------------------------

// The caller has taken exactly `k` bytes of the prompt screen and no more.
// With none taken yet, the door's local copy shows that the line is open.
std::function<bool(Call&)> afterPromptBytes(size_t k) {
  return [k](Call& r) {
    r.door.callerOut.limit = k;
    if (k == 0) return r.messagesHave(r.promptSent);
    return r.until([&] { return r.door.callerOut.data.size() == k; }) &&
           r.door.callerOut.data == r.promptSent.substr(0, k);
  };
}

// The caller has taken `k` bytes of the access screen, after a right password.
std::function<bool(Call&)> afterAccessBytes(size_t k) {
  return [k](Call& r) {
    if (!r.promptShown() || !r.typed("marigold")) return false;
    r.door.callerOut.limit = r.door.callerOut.data.size() + k;
    return r.keys("\r") &&
           r.until([&] { return r.door.callerOut.data.size() == r.door.callerOut.limit; });
  };
}

// `j` keys of the password typed and echoed.
std::function<bool(Call&)> typedKeys(size_t j) {
  return [j](Call& r) { return r.promptShown() && r.typed(kPassword.substr(0, j)); };
}

// Eight keys typed; the caller takes the first two echoes (and half a third).
bool echoesOutrunTheCaller(Call& r) {
  if (!r.promptShown() || !r.typed("m")) return false;
  r.door.callerOut.limit = r.door.callerOut.data.size() + r.mask.size() * 3 / 2;
  return r.keys("arigold") &&
         r.until([&] { return r.door.callerOut.data.size() == r.door.callerOut.limit; });
}

// The door is sending the echo of `key` to a held line.
std::function<bool(Call&)> echoHeld(std::string key) {
  return [key](Call& r) {
    return r.promptShown() && r.typed("mar") && r.holdLine(true) && r.keysActedOn(key);
  };
}

// The door stands at one piece of the erase of try `tryNumber`. The erase is
// six pieces, alternately to the caller and to the operator: backspaces,
// spaces, backspaces on each. Holding both sides and letting one piece
// through at a time walks the door to the piece asked for.
std::function<bool(Call&)> atErasePiece(int tryNumber, int piece) {
  return [tryNumber, piece](Call& r) {
    if (!r.promptShown()) return false;
    for (int t = 1; t < tryNumber; ++t)
      if (!r.wrongTry()) return false;
    if (!r.typedOnBothSides(kWrong) || !r.holdLine(true)) return false;
    if (piece > 1 && !r.holdConsole(true)) return false;
    if (!r.keysActedOn("\r")) return false;
    const size_t n = kWrong.size();
    const std::string pieces[6] = {std::string(n, '\b'), std::string(n, '\b'),
                                   std::string(n, ' '),  std::string(n, ' '),
                                   std::string(n, '\b'), std::string(n, '\b')};
    for (int p = 1; p < piece; ++p) {
      const bool toCaller = p % 2 == 1;
      Capture& side = toCaller ? r.door.callerOut : r.door.operatorOut;
      const size_t before = side.data.size();
      if (toCaller ? !r.holdLine(false) : !r.holdConsole(false)) return false;
      const bool through = r.until([&] { return side.data.size() >= before + n; });
      if (toCaller ? !r.holdLine(true) : !r.holdConsole(true)) return false;
      // Asleep at the next piece, the door has sent all it will of this one.
      if (!through || !r.waiting() || side.data.substr(before) != pieces[p - 1]) return false;
    }
    return true;
  };
}

// The right password typed; its Enter finds the line held, so the door
// stands at the first send of the access screen once the operator has it.
bool accessHeld(Call& r) {
  return r.promptShown() && r.typed("marigold") && r.holdLine(true) && r.keys("\r") &&
         r.messagesHave(r.accessSent) && r.waiting();
}

// The last try was wrong; the operator has been told.
bool failureToldOperator(Call& r) {
  return r.promptShown() && r.typed(kWrong) && r.keys("\r") &&
         r.messagesHave("Password Incorrect, Dropping Carrier");
}

// The door has dropped the line and is in the pauses of its hang-up.
bool lineDropped(Call& r) {
  return failureToldOperator(r) && r.until([&] { return r.door.callerOut.ended; });
}

Screens oneTry() {
  Screens s;
  s.tries = 1;
  return s;
}

// --- The caller hangs up ---------------------------------------------------------

TEST(CallerHangsUp, AfterEveryByteOfThePromptScreen) {
  std::vector<Fault> faults;
  for (Line line : kAllLines) {
    for (size_t k : positions(screenAsSent(kShortPrompt))) {
      faults.push_back({"the caller hangs up after " + std::to_string(k) +
                            " bytes of the 40-byte prompt" + lineName(line),
                        line, Screens{}, afterPromptBytes(k), 0, Ending::kCarrierDropped});
    }
  }
  runFaults(faults);
}

TEST(CallerHangsUp, WhileALongPromptScreenIsStillBeingSent) {
  Screens screens;
  screens.prompt = kLongPrompt;
  std::vector<Fault> faults;
  for (Line line : kAllLines) {
    for (size_t k : positions(screenAsSent(kLongPrompt))) {
      faults.push_back({"the caller hangs up after " + std::to_string(k) +
                            " bytes of a long prompt" + lineName(line),
                        line, screens, afterPromptBytes(k), 0, Ending::kCarrierDropped});
    }
  }
  runFaults(faults);
}

TEST(CallerHangsUp, InTheMiddleOfTypingThePassword) {
  std::vector<Fault> faults;
  for (Line line : kAllLines) {
    for (size_t j = 1; j <= kPassword.size(); ++j) {
      faults.push_back({"the caller hangs up after typing " + std::to_string(j) +
                            " keys of the password" + lineName(line),
                        line, Screens{}, typedKeys(j), 0, Ending::kCarrierDropped});
    }
  }
  for (Line line : kLines) {
    faults.push_back(
        {"the caller hangs up while the echo of a key waits on a held line" + lineName(line), line,
         Screens{}, echoHeld("i"), 0, Ending::kCarrierDropped});
    faults.push_back(
        {"the caller hangs up while the erase of a backspace waits on a held line" + lineName(line),
         line, Screens{}, echoHeld("\b"), 0, Ending::kCarrierDropped});
  }
  // Eight echoes of a long mask are more than a pty holds: a caller who
  // stops reading after two leaves the door in the middle of an echo.
  Screens longMask;
  longMask.mask = std::string(8000, '#');
  for (Line line : kAllLines) {
    faults.push_back(
        {"the caller hangs up while the echoes of a long mask are being sent" + lineName(line),
         line, longMask, echoesOutrunTheCaller, 0, Ending::kCarrierDropped});
  }
  runFaults(faults);
}

TEST(CallerHangsUp, DuringTheEraseOfAWrongTry) {
  const char* const pieceNames[6] = {
      "the backspaces to the caller",      "the backspaces to the operator",
      "the spaces to the caller",          "the spaces to the operator",
      "the last backspaces to the caller", "the last backspaces to the operator"};
  std::vector<Fault> faults;
  for (int tryNumber : {1, 3}) {
    for (int piece = 1; piece <= 6; ++piece) {
      // After the last piece of the last try nothing more goes to the line:
      // the failure ending, which never looks at the carrier, runs whole.
      const Ending ending =
          tryNumber == 3 && piece == 6 ? Ending::kFailure : Ending::kCarrierDropped;
      faults.push_back({"the caller hangs up while the erase of try " + std::to_string(tryNumber) +
                            " of 3 stands at " + pieceNames[piece - 1] + lineName(Line::kPty),
                        Line::kPty, Screens{}, atErasePiece(tryNumber, piece), 0, ending});
    }
  }
  // On stdio the operator's side is a pipe and cannot be held: only the
  // first piece can be stood at.
  faults.push_back(
      {"the caller hangs up while the erase's first send waits" + lineName(Line::kStdio),
       Line::kStdio, Screens{}, atErasePiece(1, 1), 0, Ending::kCarrierDropped});
  runFaults(faults);
}

TEST(CallerHangsUp, DuringTheAccessScreen) {
  std::vector<Fault> faults;
  for (Line line : kLines) {
    faults.push_back(
        {"the caller hangs up while the access screen's first line waits" + lineName(line), line,
         Screens{}, accessHeld, 0, Ending::kCarrierDropped, true});
  }
  for (Line line : kAllLines) {
    Screens screens;
    screens.access = kLongAccess;
    const std::string sent = screenAsSent(kLongAccess);
    for (size_t k : positions(sent)) {
      // A pty holds some tens of kilobytes, a socket some hundreds: with
      // that much of the screen still unread, the door is certain to be
      // waiting in a send.
      const size_t holds = line == Line::kSocket ? 512 * 1024 : 96 * 1024;
      const Ending ending =
          k + holds < sent.size() ? Ending::kCarrierDropped : Ending::kAccessOrCarrierDropped;
      faults.push_back({"the caller hangs up after " + std::to_string(k) +
                            " bytes of a long access screen" + lineName(line),
                        line, screens, afterAccessBytes(k), 0, ending, true});
    }
  }
  runFaults(faults);
}

TEST(CallerHangsUp, DuringTheHangUp) {
  std::vector<Fault> faults;
  for (Line line : kAllLines) {
    faults.push_back({"the caller hangs up as the operator is told of the failure" + lineName(line),
                      line, oneTry(), failureToldOperator, 0, Ending::kFailure});
    faults.push_back({"the caller hangs up after the door has dropped the line" + lineName(line),
                      line, oneTry(), lineDropped, 0, Ending::kFailure});
  }
  faults.push_back({"the caller hangs up while the door, its erase done, tells the operator" +
                        lineName(Line::kPty),
                    Line::kPty, oneTry(), atErasePiece(1, 6), 0, Ending::kFailure});
  runFaults(faults);
}

// --- The door is signalled ---------------------------------------------------------

struct Phase {
  std::string says;
  Screens screens;
  std::function<bool(Call&)> moment;
  bool heldFromStart = false;
  bool afterFailure = false;  // the failure is decided: SIGHUP on stdio changes nothing
  bool startUp = false;
  bool accessMayShow = false;
  bool ptyOnly = false;    // holds the operator's terminal, which only a pty has
  bool holdsLine = false;  // holds the caller's line, which a socket cannot be
};

// Start-up is over in milliseconds, so its signals are sent at spread
// delays after the door is started: before it runs, while it reads its
// files, around its first screen.
std::function<bool(Call&)> afterMicroseconds(int us) {
  return [us](Call&) {
    if (us > 0) usleep(static_cast<useconds_t>(us));
    return true;
  };
}

// A key's echo has gone to the caller; its copy for the operator waits on
// the held terminal.
bool localEchoHeld(Call& r) {
  return r.promptShown() && r.typedOnBothSides("mar") && r.holdConsole(true) && r.keys("i") &&
         r.masksSeen(4) && r.waiting();
}

bool promptWaiting(Call& r) { return r.promptShown() && r.waiting(); }

// The line was held from the start: the operator's copy shows that the
// door has gone on to the caller's.
bool promptHeld(Call& r) { return r.messagesHave(r.promptSent) && r.waiting(); }

std::vector<Phase> phases() {
  std::vector<Phase> all;
  for (int us : {0, 300, 1000, 3000, 10000, 30000}) {
    Phase p{"at start-up, " + std::to_string(us) + " us in", Screens{}, afterMicroseconds(us)};
    p.startUp = true;
    all.push_back(p);
  }
  all.push_back({"at the prompt, waiting for a key", Screens{}, promptWaiting});
  Phase promptSend{"while the prompt waits on a held line", Screens{}, promptHeld, true};
  promptSend.holdsLine = true;
  all.push_back(promptSend);
  all.push_back({"while typing, waiting for a key", Screens{}, typedKeys(3)});
  Phase echoSend{"while a key's echo waits on a held line", Screens{}, echoHeld("i")};
  echoSend.holdsLine = true;
  all.push_back(echoSend);
  Phase eraseSend{"while the erase waits on a held line", Screens{}, atErasePiece(1, 1)};
  eraseSend.holdsLine = true;
  all.push_back(eraseSend);
  Phase echo{"while a key's echo waits on the held operator's terminal", Screens{}, localEchoHeld};
  echo.ptyOnly = true;
  all.push_back(echo);
  Phase erase{"while the erase waits on the held operator's terminal", Screens{},
              atErasePiece(1, 2)};
  erase.ptyOnly = true;
  all.push_back(erase);
  Phase access{"while the access screen waits on a held line", Screens{}, accessHeld};
  access.accessMayShow = true;
  access.holdsLine = true;
  all.push_back(access);
  Phase hangUp{"during the hang-up, the line dropped", oneTry(), lineDropped};
  hangUp.afterFailure = true;
  all.push_back(hangUp);
  return all;
}

TEST(DoorIsSignalled, AtEveryPhaseDiesOfTheSignalWithTerminalsPutBack) {
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  std::vector<Fault> faults;
  for (Line line : kAllLines) {
    for (const Phase& phase : phases()) {
      if (phase.ptyOnly && line != Line::kPty) continue;
      if (phase.holdsLine && line == Line::kSocket) continue;
      for (const auto& [number, name] : signals) {
        Ending ending = Ending::kSignalled;
        if (line == Line::kStdio && number == SIGHUP) {
          // The BBS's word for the caller's hang-up: carrier loss, unless it
          // comes before the door listens for it or after the failure.
          ending = phase.startUp        ? Ending::kSignalledOrCarrierDropped
                   : phase.afterFailure ? Ending::kFailure
                                        : Ending::kCarrierDropped;
        }
        faults.push_back({std::string(name) + " " + phase.says + lineName(line), line,
                          phase.screens, phase.moment, number, ending, phase.accessMayShow,
                          phase.heldFromStart});
      }
    }
  }
  runFaults(faults);
}

// Every signal whose default action ends a process, at the prompt and
// during the hang-up: the faults' signals (which the door puts the modes
// back for in their handler) as well as those only ever sent. SIGPIPE is
// not among them: the door ignores it, so that a write to a caller who has
// gone fails as carrier loss.
TEST(DoorIsSignalled, EveryTerminatingSignalPutsTheTerminalsBackAndEndsTheDoor) {
  const std::pair<int, const char*> signals[] = {
      {SIGHUP, "SIGHUP"},     {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},
      {SIGILL, "SIGILL"},     {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"},
      {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},       {SIGUSR1, "SIGUSR1"},
      {SIGSEGV, "SIGSEGV"},   {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},
      {SIGTERM, "SIGTERM"},   {SIGSTKFLT, "SIGSTKFLT"}, {SIGXCPU, "SIGXCPU"},
      {SIGXFSZ, "SIGXFSZ"},   {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
      {SIGPOLL, "SIGPOLL"},   {SIGPWR, "SIGPWR"},       {SIGSYS, "SIGSYS"},
      {SIGRTMIN, "SIGRTMIN"}, {SIGRTMAX, "SIGRTMAX"},
  };
  std::vector<Fault> faults;
  for (const auto& [number, name] : signals) {
    faults.push_back({std::string(name) + " at the prompt" + lineName(Line::kPty), Line::kPty,
                      Screens{}, promptWaiting, number, Ending::kSignalled});
    faults.push_back(
        {std::string(name) + " during the hang-up, the line dropped" + lineName(Line::kPty),
         Line::kPty, oneTry(), lineDropped, number, Ending::kSignalled});
  }
  runFaults(faults);
}

// The run's record of a signalled gate: "killed" and the signal while the
// outcome is still open, the outcome itself once it was decided (a host
// that ends the door when its line is dropped sends the signal then).
TEST(DoorIsSignalled, TheRecordSaysKilledOnlyWhileTheOutcomeIsOpen) {
  struct Row {
    const char* says;
    Screens screens;
    std::function<bool(Call&)> moment;
    int signal;
    const char* logged;
  };
  const Row rows[] = {
      {"SIGTERM at the prompt", Screens{}, promptWaiting, SIGTERM,
       "outcome=killed signal=TERM node=0 tries=1 "},
      {"SIGHUP during the hang-up", oneTry(), lineDropped, SIGHUP,
       "outcome=refused status=2 node=0 tries=1 "},
  };
  runInParallel(std::size(rows), [&](size_t i) {
    const Row& row = rows[i];
    Call r(Line::kSocket, row.screens);
    const std::string log = r.start.files.dir + "/run.log";
    r.start.env.push_back({"TOLVANE_LOG", log});
    ASSERT_TRUE(r.begin()) << row.says;
    ASSERT_TRUE(row.moment(r)) << row.says;
    kill(r.door.pid, row.signal);
    ASSERT_TRUE(r.endsBeforeItsTimer()) << row.says;
    EXPECT_TRUE(WIFSIGNALED(r.door.status) && WTERMSIG(r.door.status) == row.signal)
        << row.says << ": " << describeStatus(r.door);
    FILE* in = std::fopen(log.c_str(), "r");
    ASSERT_NE(in, nullptr) << row.says << ": no record";
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    EXPECT_TRUE(contains(std::string(text, n), row.logged)) << row.says << ": " << text;
  });
}

// --- A caller who floods the line, an operator's terminal that takes nothing -----

// Keys as fast as the line takes them, for two seconds; answers the bytes
// the line took.
size_t flood(Call& r) {
  const std::string keys(65536, 'a');
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t taken = 0;
  while (std::chrono::steady_clock::now() < until) {
    const ssize_t n = write(r.door.caller, keys.data(), keys.size());
    if (n > 0) {
      taken += static_cast<size_t>(n);
    } else {
      pollfd room{r.door.caller, POLLOUT, 0};
      poll(&room, 1, 10);
    }
    pumpUntil(
        r.door, [] { return false; }, 0);
  }
  return taken;
}

TEST(CallerFloodsTheLine, TheDoorsMemoryStaysBoundedAndItEndsWhenTheCallerGoes) {
  runInParallel(std::size(kAllLines), [](size_t i) {
    const Line line = kAllLines[i];
    const std::string says = "a caller who floods the line" + lineName(line);
    Call r(line, Screens{});
    ASSERT_TRUE(r.begin() && r.promptShown()) << says;
    const long before = residentPeakKb(r.door.pid);
    const size_t taken = flood(r);
    // The twentieth echo may still be on its way; once the door waits for a
    // key again it has taken in the whole flood, and no further echo comes.
    EXPECT_TRUE(r.masksSeen(20) && r.waiting()) << says << ": the door never took the flood in";
    const long after = residentPeakKb(r.door.pid);
    // The door takes a key at a time; its queue of keys not yet taken is
    // a serial port's buffer, which overruns rather than grows.
    EXPECT_LT(after - before, 16 * 1024)
        << says << ": the line took " << (taken >> 20) << " MiB and the door's peak size grew from "
        << before << " KiB to " << after << " KiB";
    EXPECT_EQ(countOf(r.door.callerOut.data, "*"), 20u) << says << ": twenty keys are accepted";
    r.hangUp();
    expectEnding(r, {says, line, Screens{}, nullptr, 0, Ending::kCarrierDropped});
  });
}

TEST(OperatorTerminalTakesNothing, TheCallerIsStillServedAndEveryRunEnds) {
  // A stopped terminal (or one scrolled back in a multiplexer) is given a
  // little time and then passed over: it must never hold the caller. What
  // it missed is its own loss, so the endings are judged by the caller's
  // side and the exit.
  struct Case {
    const char* says;
    std::function<bool(Call&)> does;
    int status;
  };
  const Case cases[] = {
      {"the caller types the password and gets the access screen",
       [](Call& r) { return r.typed("marigold") && r.keys("\r") && r.callerHas(r.accessSent); }, 0},
      {"the caller types a wrong password on the only try and the line drops",
       [](Call& r) {
         return r.typed(kWrong) && r.keys("\r") && r.until([&] { return r.door.callerOut.ended; });
       },
       2},
      {"the caller hangs up at the prompt",
       [](Call& r) {
         r.hangUp();
         return true;
       },
       3},
  };
  runInParallel(std::size(cases), [&](size_t i) {
    const std::string says = std::string("with the operator's terminal held, ") + cases[i].says;
    Call r(Line::kPty, oneTry());
    ASSERT_TRUE(r.begin()) << says;
    ASSERT_TRUE(r.holdConsole(true)) << says;
    ASSERT_TRUE(r.promptShown() && cases[i].does(r)) << says << "\n" << tail(r.door.callerOut.data);
    ASSERT_TRUE(r.endsBeforeItsTimer()) << says << ": the door did not end";
    EXPECT_TRUE(WIFEXITED(r.door.status) && WEXITSTATUS(r.door.status) == cases[i].status)
        << says << ": " << describeStatus(r.door);
    r.holdConsole(false);
    EXPECT_TRUE(sameModes(r.door.operatorModesAtStart, terminalModes(r.door.operatorSlave)))
        << says << ": the operator's terminal modes changed";
  });
}

// --- The operator's terminal hangs up ---------------------------------------------

TEST(OperatorTerminalHangsUp, TheDoorDiesOfItOrGoesOnForTheCallerWhenItIsIgnored) {
  // The door's controlling terminal going away sends it SIGHUP: like any
  // terminating signal that ends the run, the caller's line put back. A BBS
  // that starts its doors with SIGHUP ignored keeps them running instead:
  // the console is gone, and the caller is still served to the end.
  struct Row {
    const char* says;
    bool ignored;
    std::function<bool(Call&)> then;
    bool access;
    bool failure;
  };
  const Row rows[] = {
      {"with SIGHUP at its default the door dies of it", false, [](Call&) { return true; }, false,
       false},
      {"with SIGHUP ignored the caller still gets through with the password", true,
       [](Call& r) { return r.typed("marigold") && r.keys("\r") && r.callerHas(r.accessSent); },
       true, false},
      {"with SIGHUP ignored a wrong try still ends in the hang-up", true,
       [](Call& r) {
         return r.typed(kWrong) && r.keys("\r") && r.until([&] { return r.door.callerOut.ended; });
       },
       false, true},
  };
  runInParallel(std::size(rows), [&](size_t i) {
    const Row& row = rows[i];
    const std::string says =
        std::string("the operator's terminal hangs up at the prompt; ") + row.says;
    Call r(Line::kPty, oneTry());
    if (row.ignored) r.start.ignoredSignals = {SIGHUP};
    ASSERT_TRUE(r.begin() && r.promptShown()) << says;
    hangUpOperator(r.door);
    ASSERT_TRUE(row.then(r)) << says << "\n" << tail(r.door.callerOut.data);
    ASSERT_TRUE(r.endsBeforeItsTimer()) << says << ": the door did not end";
    if (row.ignored) {
      EXPECT_TRUE(WIFEXITED(r.door.status) && WEXITSTATUS(r.door.status) == (row.access ? 0 : 2))
          << says << ": " << describeStatus(r.door);
    } else {
      EXPECT_TRUE(WIFSIGNALED(r.door.status) && WTERMSIG(r.door.status) == SIGHUP)
          << says << ": " << describeStatus(r.door);
    }
    EXPECT_EQ(contains(r.door.callerOut.data, kAccessMark), row.access) << says;
    if (!row.failure) {
      EXPECT_TRUE(sameModes(r.door.callerModesAtStart, terminalModes(r.door.caller)))
          << says << ": the caller's line modes";
    }
  });
}

}  // namespace
