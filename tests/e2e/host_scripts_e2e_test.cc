// The door scripts of examples/hosts/, each run as its host runs a door, as
// measured on that host: the descriptors (one pty as 0, 1 and 2; a pty with
// standard error a pipe the host shows its caller; /dev/null and a socket;
// a socket as descriptor 4 beside the host's own terminal; a pty and a port
// the door connects to), the environment, the working directory, the
// host's arguments, and the drop file's bytes as that host writes them (the
// node number and, for a pass, the level put in). Two nodes run at once,
// each with its files in its own directory under one BBS tree and one gate
// configuration for both, and between them every ending comes on every
// node: the right password runs the protected door, a wrong one on every
// try and a hang-up keep the caller out of it, a level below the threshold
// passes without a word. Each run's record names its own node.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "parallel_runs.h"
#include "tests/support/chain_txt.h"
#include "tests/support/loopback_posix.h"

namespace {

constexpr int kWaitMs = 20000;
// The level a node's file gives for the level pass; the configuration's
// threshold is 30, above ENiGMA's and Magicka's 10 and below every
// ordinary level.
constexpr int kPassLevel = 10;

enum class Handoff {
  kPtyErrorPipe,          // a pty as fds 0 and 1, fd 2 a pipe the host shows its caller
  kOnePty,                // one pty as fds 0, 1 and 2, the controlling terminal
  kNullAndSocket,         // fds 0 and 1 /dev/null, fd 2 a pipe, the caller's socket
  kSocketOnHostTerminal,  // fds 0 to 2 the host's own terminal, the caller's socket as fd 4
  kPtyAndPort,            // one pty that reaches nobody; the door connects to the host's port
};

enum class Ending { kRight, kWrong, kHangUp, kLevelPass };
const char* const kEndingNames[] = {"the right password", "a wrong password on every try",
                                    "a hang-up at the prompt", "a level pass"};

std::string joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// One BBS tree in a directory of its own, the gate beside it.
struct Bbs {
  std::string root;
  std::string gates() const { return root + "/gates"; }
  std::string logs() const { return root + "/logs"; }
};

struct HostScript {
  const char* says;
  const char* script;
  Handoff handoff;
  const char* configLine1;  // the drop file as the gate's configuration names it
  const char* dropName;     // as the host names the file it writes
  int level;                // the caller's level as the host writes it
  // The host's drop file for `node`, with the caller at `level`.
  std::function<std::string(const Bbs&, int node, int level)> dropBytes;
  // The directory the host writes the node's drop file in.
  std::function<std::string(const Bbs&, int node)> nodeDir;
  // The host's arguments for the door of `node`.
  std::function<std::vector<std::string>(const Bbs&, int node)> args;
  // Where the host starts the door.
  std::function<std::string(const Bbs&, int node)> workDir;
  // What the host adds to the door's environment; `other` is the other node.
  std::function<std::vector<std::pair<std::string, std::string>>(const Bbs&, int node, int other)>
      env;
  std::string enter = "\r";  // Enter as the caller's keys reach the door
  int socketFd = -1;         // the descriptor the caller's socket is inherited as
  // A socket the host leaves open beside a caller on the pty (Magicka in
  // Stdio mode), on this descriptor.
  int idleSocketFd = -1;
  bool leavesHangUpFile = false;  // a refusal leaves hangup.now in the node's directory
  // The host runs each node's door as its caller's own Unix user (this
  // number plus the node; 0 for the host's own), with more of its own
  // descriptors open than the caller's terminal, and the script hangs up a
  // refused caller by SIGHUP to the session (which here is the script's).
  int callersUsers = 0;
  // The host's other drop files, written beside the one the gate reads.
  std::function<std::vector<std::pair<std::string, std::string>>(const Bbs&, int node, int level)>
      otherFiles = nullptr;
};

std::vector<std::pair<std::string, std::string>> noEnv(const Bbs&, int, int) { return {}; }

std::string synchronetNode(const Bbs& b, int node) {
  return b.root + "/sbbs/node" + std::to_string(node);
}

// Synchronet sets SBBSNODE and SBBSNNUM in its one process just before a
// door starts, so a node may get the other's: every run here does.
std::vector<std::pair<std::string, std::string>> synchronetEnv(const Bbs& b, int, int other) {
  return {{"SBBSNODE", synchronetNode(b, other) + "/"}, {"SBBSNNUM", std::to_string(other)},
          {"SBBSCTRL", b.root + "/sbbs/ctrl"},          {"SBBSDATA", b.root + "/sbbs/data"},
          {"SBBSEXEC", b.root + "/sbbs/exec"},          {"TERM", "pc3"}};
}

std::string sfdoorsDat(const Bbs& b, int node, int level) {
  return joined({"1",
                 "Tester",
                 "TESTPASS",
                 "Tester",
                 "38400",
                 "1",
                 "240",
                 "85714",
                 synchronetNode(b, node) + "/",
                 "TRUE",
                 std::to_string(level),
                 "0",
                 "0",
                 "240",
                 "85714",
                 "0",
                 "FALSE",
                 "FALSE",
                 "FALSE",
                 "38400",
                 "FALSE",
                 "0",
                 "0",
                 std::to_string(node),
                 "4294967295",
                 "0",
                 "20725760",
                 "0",
                 "0",
                 "0",
                 "",
                 "Testville"},
                "\n");
}

// DOOR32.SYS from its lines 1 to 7, 9 and 10, with the level on line 8 and
// the node on line 11.
std::string door32(std::vector<std::string> lines, int node, int level, const char* end) {
  lines.insert(lines.begin() + 7, std::to_string(level));
  lines.push_back(std::to_string(node));
  return joined(lines, end);
}

std::string enigmaNode(const Bbs& b, int node) {
  return b.root + "/enigma/drop/node" + std::to_string(node);
}

std::string enigmaDoor32(const Bbs&, int node, int level) {
  return door32({"2", "-1", "115200", "BBS name", "2", "Test Caller", "tester", "546", "1"}, node,
                level, "\r\n");
}

std::string wwivNode(const Bbs& b, int node) {
  return b.root + "/wwiv/e/" + std::to_string(node) + "/temp";
}

std::string wwivDorinfo(const Bbs&, int, int level) {
  return joined({"Test BBS", "Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "CALLER", "",
                 "Testville", "1", std::to_string(level), "49", "0"},
                "\r\n");
}

std::string magickaNode(const Bbs& b, int node) {
  return b.root + "/magicka/node" + std::to_string(node);
}

std::string magickaDoor32(const Bbs&, int node, int level) {
  return door32({"2", "4", "38400", "Magicka 0.9", "1", "Alice Caller", "alice", "240", "1"}, node,
                level, "\r\n");
}

std::vector<std::pair<std::string, std::string>> magickaEnv(const Bbs& b, int, int) {
  return {{"MAGICKA_PATH", b.root + "/magicka"}};
}

std::string mysticNode(const Bbs& b, int node) {
  return b.root + "/mystic/temp" + std::to_string(node);
}

// MBSE writes its files in the caller's home, each user's own.
std::string mbseHome(const Bbs& b, int node) {
  return b.root + "/home/caller" + std::to_string(node);
}

// With the item's Comport on: comm type 1 on port 1 at 57600 for every
// caller; the alias line empty; DOS's end-of-file byte after the last line.
std::string mbseDoor32(const Bbs&, int node, int level) {
  return door32({"1", "1", "57600", "MBSE BBS", "0", "Alice Able", "", "88", "1"}, node, level,
                "\r\n") +
         "\x1a";
}

std::vector<std::pair<std::string, std::string>> mbseOtherFiles(const Bbs&, int node, int level) {
  std::vector<std::string> doorSys(52, "0");
  doorSys[0] = "COM1:";
  doorSys[1] = "57600";
  doorSys[3] = std::to_string(node);
  doorSys[9] = "Alice Able";
  doorSys[13] = "HERPASS";  // the caller's BBS password, in clear
  doorSys[14] = std::to_string(level);
  doorSys[19] = "GR";
  return {{"door.sys", joined(doorSys, "\r\n") + "\x1a"},
          {"dorinfo1.def", joined({"MBSE BBS", "SYSOP", "", "COM1", "57600 BAUD,N,8,1", "0",
                                   "ALICE", "ABLE", "TESTVILLE", "1", std::to_string(level), "88"},
                                  "\r\n")}};
}

std::string script(const char* name) {
  return std::string(TOLVANE_SOURCE_DIR) + "/examples/hosts/" + name;
}

const HostScript kHosts[] = {
    {"Synchronet, Standard I/O, SFDOORS.DAT", "synchronet-sfdoors.sh", Handoff::kPtyErrorPipe,
     "SFDOORS.DAT", "SFDOORS.DAT", 50, sfdoorsDat, synchronetNode,
     [](const Bbs& b, int n) { return std::vector<std::string>{synchronetNode(b, n) + "/"}; },
     [](const Bbs& b, int) { return b.root + "/sbbs/exec"; }, synchronetEnv, "\r", -1, -1, true},
    {"Synchronet, Standard I/O, DOOR32.SYS", "synchronet-door32.sh", Handoff::kPtyErrorPipe,
     "DOOR32.SYS", "DOOR32.SYS", 50,
     [](const Bbs&, int n, int level) {
       return door32({"0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "1",
                      "Test User", "Tester", "240", "1"},
                     n, level, "\n");
     },
     synchronetNode,
     [](const Bbs& b, int n) { return std::vector<std::string>{synchronetNode(b, n) + "/"}; },
     [](const Bbs& b, int) { return b.root + "/sbbs/exec"; }, synchronetEnv, "\r", -1, -1, true},
    {"Synchronet, Socket I/O, DOOR32.SYS", "synchronet-door32.sh", Handoff::kNullAndSocket,
     "DOOR32.SYS", "DOOR32.SYS", 50,
     [](const Bbs&, int n, int level) {
       return door32({"2", "10", "38400", "Synchronet BBS for Linux  Version 3.22a", "2",
                      "Test Caller Real", "Test Caller", "239", "1"},
                     n, level, "\n");
     },
     synchronetNode,
     [](const Bbs& b, int n) { return std::vector<std::string>{synchronetNode(b, n) + "/"}; },
     [](const Bbs& b, int) { return b.root + "/sbbs/exec"; }, synchronetEnv, "\r", 10, -1, true},
    {"ENiGMA, io: stdio, DOOR32.SYS", "enigma-stdio.sh", Handoff::kOnePty, "door32.sys",
     "DOOR32.SYS", 30, enigmaDoor32, enigmaNode,
     [](const Bbs& b, int n) {
       return std::vector<std::string>{enigmaNode(b, n) + "/DOOR32.SYS", std::to_string(n)};
     },
     [](const Bbs& b, int) { return b.root + "/enigma/doors"; },
     [](const Bbs&, int, int) {
       return std::vector<std::pair<std::string, std::string>>{{"TERM", "xterm"}};
     }},
    {"ENiGMA, io: socket, DOOR32.SYS", "enigma-socket.sh", Handoff::kPtyAndPort, "door32.sys",
     "DOOR32.SYS", 30, enigmaDoor32, enigmaNode,
     [](const Bbs& b, int n) {
       // The port goes in when the host has one.
       return std::vector<std::string>{enigmaNode(b, n) + "/DOOR32.SYS", std::to_string(n)};
     },
     [](const Bbs& b, int) { return b.root + "/enigma/doors"; }, noEnv},
    {"WWIV, exec mode STDIO, DORINFO1.DEF (the same name on every node)", "wwiv.sh",
     Handoff::kOnePty, "dorinfo1.def", "dorinfo1.def", 50, wwivDorinfo, wwivNode,
     [](const Bbs&, int n) { return std::vector<std::string>{std::to_string(n)}; }, wwivNode,
     [](const Bbs& b, int n, int) {
       return std::vector<std::pair<std::string, std::string>>{
           {"BBS", "WWIV"},
           {"DSZLOG", wwivNode(b, n) + "/dsz.log"},
           {"WWIV_INSTANCE", std::to_string(n)}};
     },
     // The host's local console stays in line mode during a door.
     "\n"},
    {"Magicka, Stdio = true, DOOR32.SYS", "magicka-stdio.sh", Handoff::kPtyErrorPipe, "door32.sys",
     "door32.sys", 30, magickaDoor32, magickaNode,
     [](const Bbs&, int n) {
       return std::vector<std::string>{std::to_string(n), "4"};
     },
     [](const Bbs& b, int) { return b.root + "/magicka"; }, magickaEnv, "\r", -1, 4},
    {"Magicka, Stdio = false, DOOR32.SYS", "magicka-socket.sh", Handoff::kSocketOnHostTerminal,
     "door32.sys", "door32.sys", 30, magickaDoor32, magickaNode,
     [](const Bbs&, int n) {
       return std::vector<std::string>{std::to_string(n), "4"};
     },
     [](const Bbs& b, int) { return b.root + "/magicka"; }, magickaEnv,
     // The socket is read raw: a telnet client's Enter.
     std::string("\r\0", 2), 4},
    {"Mystic on Unix, DOOR32.SYS", "mystic.sh", Handoff::kPtyErrorPipe, "DOOR32.SYS", "DOOR32.SYS",
     50,
     [](const Bbs&, int n, int level) {
       return door32({"2", "0", "38400", "Mystic 1.12", "1", "Test User", "Tester", "60", "1"}, n,
                     level, "\r\n");
     },
     mysticNode,
     [](const Bbs& b, int n) {
       return std::vector<std::string>{std::to_string(n), mysticNode(b, n)};
     },
     [](const Bbs& b, int) { return b.root + "/mystic"; }, noEnv},
    {.says = "MBSE, NoSuid and Comport Yes, door32.sys, each caller as their own Unix user",
     .script = "mbse.sh",
     .handoff = Handoff::kOnePty,
     .configLine1 = "door32.sys",
     .dropName = "door32.sys",
     .level = 50,
     .dropBytes = mbseDoor32,
     .nodeDir = mbseHome,
     .args =
         [](const Bbs& b, int n) {
           return std::vector<std::string>{std::to_string(n), mbseHome(b, n)};
         },
     .workDir = mbseHome,
     .env = noEnv,
     .callersUsers = 61000,
     .otherFiles = mbseOtherFiles},
};

void PrintTo(const HostScript& host, std::ostream* os) { *os << host.says; }

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

class HostScriptEndToEnd : public ::testing::TestWithParam<HostScript> {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/tolvane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    bbs.root = pattern;
    const HostScript& host = GetParam();
    for (int node = 1; node <= 2; ++node)
      std::filesystem::create_directories(host.nodeDir(bbs, node));
    std::filesystem::create_directories(host.workDir(bbs, 1));
    std::filesystem::create_directories(bbs.gates());
    std::filesystem::create_directories(bbs.logs());
    files = makeDoorDirectory();
    ASSERT_FALSE(files.dir.empty());
    const char* const names[6] = {"PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP",
                                  "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"};
    // One configuration for every node, written on Linux.
    std::vector<std::string> config = {host.configLine1, "30", "Y", "SECRET", "3", "*"};
    for (int i = 0; i < 6; ++i) {
      config.push_back(bbs.gates() + "/" + names[i]);
      writeFile(config.back(), files.screens[static_cast<size_t>(i)]);
    }
    files.config = config;
    writeFile(bbs.gates() + "/GATE.CFG", joined(config, "\n"));
    // The protected door: it leaves a mark where it ran.
    writeFile(bbs.gates() + "/protected.sh", "#!/bin/sh\npwd > protected.ran\n", 0755);
    if (host.callersUsers > 0) {
      if (geteuid() != 0) GTEST_SKIP() << "only root can run a door as each caller's own user";
      writeFile(bbs.gates() + "/menu.mnu", "a menu\n");
      // Every user may reach the tree and write the logs' folder (root's,
      // with the sticky bit); each home is its caller's.
      for (const std::string& dir : {bbs.root, bbs.root + "/home", bbs.gates()})
        chmod(dir.c_str(), 0755);
      chmod(bbs.logs().c_str(), 01777);
      for (int node = 1; node <= 2; ++node) {
        const int user = host.callersUsers + node;
        ASSERT_EQ(chown(host.nodeDir(bbs, node).c_str(), static_cast<uid_t>(user),
                        static_cast<gid_t>(user)),
                  0);
      }
    }
  }
  void TearDown() override {
    removeDoorDirectory(files);
    std::filesystem::remove_all(bbs.root);
  }

  void serve(int node, Ending ending, int hostTerminal);

  Bbs bbs;
  DoorDirectory files;
};

// One node's caller, from the host's hand-off to the end of the script.
void HostScriptEndToEnd::serve(int node, Ending ending, int hostTerminal) {
  const HostScript& host = GetParam();
  const std::string says = std::string(host.says) + ", node " + std::to_string(node) + ", " +
                           kEndingNames[static_cast<int>(ending)];
  const std::string dir = host.nodeDir(bbs, node);
  std::filesystem::remove(dir + "/protected.ran");
  std::filesystem::remove(dir + "/hangup.now");
  const int level = ending == Ending::kLevelPass ? kPassLevel : host.level;
  writeFile(dir + "/" + host.dropName, host.dropBytes(bbs, node, level));
  if (host.otherFiles) {
    for (const auto& [name, bytes] : host.otherFiles(bbs, node, level))
      writeFile(dir + "/" + name, bytes);
  }

  DoorStart start;
  start.files = files;
  start.program = script(host.script);
  start.args = host.args(bbs, node);
  start.workDir = host.workDir(bbs, node);
  start.env = host.env(bbs, node, 3 - node);
  start.env.push_back({"GATE_PROGRAM", TOLVANE_BINARY});
  start.env.push_back({"GATE_CONFIG", bbs.gates() + "/GATE.CFG"});
  start.env.push_back({"GATE_LOGS", bbs.logs()});
  start.env.push_back({"PROTECTED_DOOR", bbs.gates() + "/protected.sh"});
  int idlePeer = -1;
  int listener = -1;
  int ends[2] = {-1, -1};
  switch (host.handoff) {
    case Handoff::kPtyErrorPipe:
      start.operatorSide = OperatorSide::kCallerStdio;
      break;
    case Handoff::kOnePty:
      start.operatorSide = OperatorSide::kCallerTerminal;
      break;
    case Handoff::kNullAndSocket:
    case Handoff::kSocketOnHostTerminal:
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0) << says;
      start.operatorSide = host.handoff == Handoff::kNullAndSocket
                               ? OperatorSide::kNullWithErrorPipe
                               : OperatorSide::kSharedTerminal;
      start.sharedTerminal = hostTerminal;
      start.callerPty = false;
      start.passFd = ends[0];
      start.passFdAs = host.socketFd;
      start.peer = ends[1];
      break;
    case Handoff::kPtyAndPort: {
      int port = 0;
      listener = listenOnLoopback(&port);
      ASSERT_GE(listener, 0) << says;
      fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
      start.operatorSide = OperatorSide::kPty;
      start.callerPty = false;
      start.args.push_back(std::to_string(port));
      break;
    }
  }
  // The host's own descriptors beside the caller's terminal: sockets as
  // 3 to 5, a menu file as 6, /dev/null as 10, a pipe as 251.
  std::vector<int> hostFds;
  if (host.callersUsers > 0) {
    start.runAsUser = host.callersUsers + node;
    for (int as = 3; as <= 5; ++as) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0) << says;
      hostFds.insert(hostFds.end(), {ends[0], ends[1]});
      start.inheritedFds.push_back({ends[0], as});
    }
    hostFds.push_back(open((bbs.gates() + "/menu.mnu").c_str(), O_RDONLY));
    start.inheritedFds.push_back({hostFds.back(), 6});
    hostFds.push_back(open("/dev/null", O_RDWR));
    start.inheritedFds.push_back({hostFds.back(), 10});
    ASSERT_EQ(pipe(ends), 0) << says;
    hostFds.insert(hostFds.end(), {ends[0], ends[1]});
    start.inheritedFds.push_back({ends[1], 251});
  }
  if (host.idleSocketFd >= 0) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0) << says;
    start.passFd = ends[0];
    start.passFdAs = host.idleSocketFd;
    idlePeer = ends[1];
  }

  Door door = startDoor(start);
  struct Cleanup {
    Door& door;
    int listener;
    int idlePeer;
    std::vector<int>& hostFds;
    ~Cleanup() {
      finishDoor(door);
      if (listener >= 0) close(listener);
      if (idlePeer >= 0) close(idlePeer);
      for (int fd : hostFds) close(fd);
    }
  } cleanup{door, listener, idlePeer, hostFds};
  ASSERT_GT(door.pid, 0) << says;

  const std::string prompt = screenAsSent(files.screens[1]);
  const std::string access = screenAsSent(files.screens[4]);
  // The gate connects to the host's port as it opens the line.
  auto connected = [&] {
    if (listener < 0) return true;
    if (door.caller < 0) {
      door.caller = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      door.callerOut.fd = door.caller;
    }
    return door.caller >= 0;
  };
  auto prompted = [&] {
    return pumpUntil(
        door, [&] { return connected() && contains(door.callerOut.data, prompt); }, kWaitMs);
  };
  switch (ending) {
    case Ending::kRight:
      ASSERT_TRUE(prompted()) << says;
      ASSERT_TRUE(typeAttempt(door, door.caller, "secret" + host.enter, door.callerOut, "*"))
          << says;
      break;
    case Ending::kWrong:
      ASSERT_TRUE(prompted()) << says;
      for (size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(typeAttempt(door, door.caller, "nope" + host.enter, door.callerOut, "*"))
            << says;
        ASSERT_TRUE(pumpUntil(
            door, [&] { return countOf(door.callerOut.data, erasure(4)) == attempt; }, kWaitMs))
            << says << ": attempt " << attempt;
      }
      break;
    case Ending::kHangUp:
      ASSERT_TRUE(prompted()) << says;
      hangUpCaller(door);
      break;
    case Ending::kLevelPass:
      break;
  }
  ASSERT_TRUE(waitExit(door, kWaitMs)) << says;

  const bool through = ending == Ending::kRight || ending == Ending::kLevelPass;
  if (ending == Ending::kHangUp) {
    // The host's hang-up reaches the script's shell too, which may die of it.
    EXPECT_TRUE(exitedWith(door, RunOutcome::kHungUp) ||
                (WIFSIGNALED(door.status) && WTERMSIG(door.status) == SIGHUP))
        << says;
  } else if (ending == Ending::kWrong && host.callersUsers > 0) {
    EXPECT_TRUE(WIFSIGNALED(door.status) && WTERMSIG(door.status) == SIGHUP)
        << says << ": the script hangs the refused caller's session up";
  } else {
    EXPECT_TRUE(
        exitedWith(door, ending == Ending::kWrong ? RunOutcome::kRefused : RunOutcome::kLetThrough))
        << says;
  }
  EXPECT_EQ(std::filesystem::exists(dir + "/protected.ran"), through)
      << says << ": the protected door runs on status 0 only";
  if (through) {
    EXPECT_EQ(fileText(dir + "/protected.ran"), std::filesystem::canonical(dir).string() + "\n")
        << says << ": in the node's own directory";
  }
  if (ending == Ending::kRight) {
    EXPECT_EQ(door.callerOut.data, prompt + "******" + access)
        << says << ": nothing of the console reaches the caller";
  }
  if (ending == Ending::kLevelPass) {
    EXPECT_EQ(door.callerOut.data, "") << says;
  }
  if (host.leavesHangUpFile) {
    EXPECT_EQ(std::filesystem::exists(dir + "/hangup.now"), ending == Ending::kWrong)
        << says << ": a refusal hangs up this node's caller, and no other";
  }
  EXPECT_EQ(door.errOut.data, "") << says << ": the host shows standard error to its caller";
}

TEST_P(HostScriptEndToEnd, TwoNodesAtOnceEachEndAsTheirCallerMadeThem) {
  const HostScript& host = GetParam();
  // Every run log in the logs' folder: one for every node, or one for each
  // caller's Unix user.
  auto allRecords = [&] {
    std::string records;
    for (const auto& entry : std::filesystem::directory_iterator(bbs.logs())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("tolvane", 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".log") == 0)
        records += fileText(entry.path().string());
    }
    return records;
  };
  auto removeRecords = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(bbs.logs()))
      if (entry.path().filename().string().rfind("tolvane", 0) == 0)
        std::filesystem::remove(entry.path());
  };
  for (int round = 0; round < 4; ++round) {
    // Every ending on each node, the two nodes' endings different each round.
    const Ending endings[2] = {static_cast<Ending>(round), static_cast<Ending>((round + 1) % 4)};
    removeRecords();
    int terminal = -1;
    int terminalSlave = -1;
    if (host.handoff == Handoff::kSocketOnHostTerminal) {
      ASSERT_EQ(openpty(&terminal, &terminalSlave, nullptr, nullptr, nullptr), 0);
    }
    const termios before = terminalModes(terminalSlave);
    runInParallel(2, [&](size_t i) { serve(static_cast<int>(i) + 1, endings[i], terminalSlave); });
    if (terminal >= 0) {
      EXPECT_TRUE(sameModes(before, terminalModes(terminalSlave)))
          << host.says << ": the host's terminal is left as it was, whichever gate ended first";
      close(terminalSlave);
      close(terminal);
    }
    // One record for each node, naming it, with its own ending.
    const std::string records = allRecords();
    for (int node = 1; node <= 2; ++node) {
      const Ending ending = endings[node - 1];
      const std::string node_ = " node=" + std::to_string(node) + " ";
      const std::string words[] = {"outcome=let-through status=0" + node_ + "tries=1 ",
                                   "outcome=refused status=2" + node_ + "tries=3 ",
                                   "outcome=hung-up status=3" + node_ + "tries=1 ",
                                   "outcome=let-through status=0" + node_ + "tries=0 "};
      size_t lines = 0;
      std::istringstream in(records);
      std::string line;
      while (std::getline(in, line)) {
        if (!contains(line, node_)) continue;
        ++lines;
        EXPECT_TRUE(contains(line, words[static_cast<int>(ending)]))
            << host.says << ", node " << node << ", " << kEndingNames[static_cast<int>(ending)]
            << ": " << line;
        EXPECT_TRUE(contains(line, " line=\"COM1 = ")) << host.says << ": " << line;
      }
      EXPECT_EQ(lines, 1u) << host.says << ", node " << node << ":\n" << records;
    }
    if (HasFatalFailure()) return;
  }
}

// The lockout a script turns on by itself: for the hosts that never hang
// up a refused caller.
std::string lockoutByDefault(const HostScript& host) {
  const std::string name = host.script;
  for (const char* start : {"enigma", "magicka", "mbse"}) {
    if (name.rfind(start, 0) == 0) return "5/15";
  }
  return "";
}

// The gate's variables that are not in every script's command line: each
// passed on when its GATE_ setting is set, and none set when it is not (a
// gate then runs as with no such variable at all). A stand-in for the gate
// writes down what it was given.
TEST_P(HostScriptEndToEnd, TheGatesOwnSettingsArePassedOnOnlyWhenSet) {
  const HostScript& host = GetParam();
  const std::string given = bbs.logs() + "/given";
  writeFile(bbs.gates() + "/gate.sh", "#!/bin/sh\nenv > \"" + given + "\"\nexit 1\n", 0755);
  writeFile(host.nodeDir(bbs, 1) + "/" + host.dropName, host.dropBytes(bbs, 1, host.level));
  for (bool set : {false, true}) {
    std::filesystem::remove(given);
    DoorStart start;
    start.files = files;
    start.program = script(host.script);
    start.args = host.args(bbs, 1);
    start.args.push_back("4242");  // the port, for a host that gives one
    start.workDir = host.workDir(bbs, 1);
    start.env = host.env(bbs, 1, 2);
    start.operatorSide = OperatorSide::kRedirected;
    start.callerPty = false;
    start.env.push_back({"GATE_PROGRAM", bbs.gates() + "/gate.sh"});
    start.env.push_back({"GATE_CONFIG", bbs.gates() + "/GATE.CFG"});
    start.env.push_back({"GATE_LOGS", bbs.logs()});
    start.env.push_back({"PROTECTED_DOOR", bbs.gates() + "/protected.sh"});
    if (set) {
      start.env.push_back({"GATE_KEYS", "/bbs/gates/tolvane.keys"});
      start.env.push_back({"GATE_LOCKOUT", "3/10"});
      start.env.push_back({"GATE_STATE", "/bbs/state"});
    }
    Door door = startDoor(start);
    ASSERT_GT(door.pid, 0);
    ASSERT_TRUE(waitExit(door, kWaitMs)) << host.says;
    finishDoor(door);
    const std::string env = "\n" + fileText(given);
    ASSERT_TRUE(contains(env, "\nTOLVANE_NODE=1\n")) << host.says << ": the gate ran:" << env;
    const std::string lockout = set ? "3/10" : lockoutByDefault(host);
    EXPECT_EQ(contains(env, "\nTOLVANE_KEYS=/bbs/gates/tolvane.keys\n"), set) << host.says;
    EXPECT_EQ(contains(env, "\nTOLVANE_KEYS="), set) << host.says;
    EXPECT_EQ(contains(env, "\nTOLVANE_LOCKOUT=" + lockout + "\n"), !lockout.empty())
        << host.says << env;
    EXPECT_EQ(contains(env, "\nTOLVANE_LOCKOUT="), !lockout.empty()) << host.says;
    // MBSE's gates keep their state in the caller's home unless told.
    const bool ownState = host.callersUsers > 0;
    EXPECT_EQ(contains(env, "\nTOLVANE_STATE_DIR=/bbs/state\n"), set) << host.says;
    EXPECT_EQ(contains(env, "\nTOLVANE_STATE_DIR="), set || ownState) << host.says;
    EXPECT_FALSE(std::filesystem::exists(host.nodeDir(bbs, 1) + "/protected.ran")) << host.says;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostScriptEndToEnd, ::testing::ValuesIn(kHosts));

// MBSE with the item's Comport off marks every caller local: the script
// runs no gate on such a file, which a line 3 of N would let through.
TEST(MbseScript, ComportOffKeepsEveryCallerOut) {
  char pattern[] = "/tmp/tolvane-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string home = root + "/home/alice";
  std::filesystem::create_directories(home);
  writeFile(home + "/door32.sys",
            "0\r\n0\r\n0\r\nMBSE BBS\r\n0\r\nAlice Able\r\n\r\n50\r\n88\r\n1\r\n1\r\n\x1a");
  writeFile(root + "/gate.sh", "#!/bin/sh\ntouch \"" + root + "/gate.ran\"\n", 0755);
  DoorStart start;
  start.files.dir = root;
  start.program = script("mbse.sh");
  start.args = {"1", home};
  start.workDir = home;
  start.operatorSide = OperatorSide::kRedirected;
  start.callerPty = false;
  start.env = {{"GATE_PROGRAM", root + "/gate.sh"},
               {"GATE_LOGS", root},
               {"PROTECTED_DOOR", root + "/gate.sh"}};
  Door door = startDoor(start);
  ASSERT_GT(door.pid, 0);
  ASSERT_TRUE(waitExit(door, kWaitMs));
  EXPECT_TRUE(exitedWith(door, RunOutcome::kStartupError));
  finishDoor(door);
  EXPECT_FALSE(std::filesystem::exists(root + "/gate.ran"));
  EXPECT_TRUE(contains(fileText(root + "/gate-console-" + std::to_string(geteuid()) + ".log"),
                       "set the item's Comport to Yes"));
  std::filesystem::remove_all(root);
}

}  // namespace
