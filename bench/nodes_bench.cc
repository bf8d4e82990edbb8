// Many nodes on a small machine, measured from outside as a BBS would see
// them. Every gate runs pinned to two processors (as taskset -c sets them),
// its caller on a pty of its own and its operator on another.
//   bench_nodes [nodes] [hashes]   (both by default)
//  8. N gates started at once (N = 32, 128, 256), all on one configuration,
//     one lockout state file (TOLVANE_LOCKOUT set) and one run log, their
//     callers a mix: right passwords, wrong ones, hang-ups at the prompt and
//     level passes. Start to the whole prompt on the caller's side, median
//     and 99th percentile, against one gate alone; the sum of the gates'
//     proportional set sizes and the largest private size (smaps_rollup)
//     with every gate at its prompt, against as many bare programs waiting
//     on their lines; the CPU of a run, against the same mix run one gate
//     at a time.
//  9. N gates with a hashed password (N = 8, 32) whose callers press Enter
//     in the same instant: the slowest Enter to answer against one gate
//     alone, and the peak of the gates' anonymous resident sizes added up
//     (the memory they hold of their own, the hashes' among it) against one
//     gate's own peak; with the hash checks taking turns as they do by
//     default, and for 32 with as many turns as gates, which is no limit.
// A run is only a figure when it went as its callers made it go: every exit
// status as expected, one whole line a gate in the run log, and the lockout
// state file counting each refused user's runs exactly. Otherwise the
// driver says what went wrong and exits with status 1.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pty_driver.h"

namespace {

// SECRET at the cost tolvane-passwd writes: 19 MiB, 2 passes, 1 lane.
const char* const kHashedSecret =
    "$argon2id$v=19$m=19456,t=2,p=1$MDEyMzQ1Njc4OWFiY2RlZg$"
    "37zLh+BrCluIlZVVP+/pbJIxBeHrlP1il9pTpOMkehg";
const char* const kLockout = "100/60";  // no run of the mix is ever locked out
constexpr int kThreshold = 10;          // a level below this passes without a password
constexpr int kRunBoundMs = 90000;      // for a whole figure; a gate's own timer is 120 s
constexpr int kRetypeMs = 1000;         // no echo this long: the door threw the keys away
constexpr int kSettleMs = 200;          // between the last prompt and the first key

// --- The processors --------------------------------------------------------

// Idle time of each processor so far, from /proc/stat (user hz).
std::map<int, long long> idleTimes() {
  std::map<int, long long> idle;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::stringstream fields(line.substr(3));
    int cpu = 0;
    long long user, nice, system, idleTicks, iowait;
    if (fields >> cpu >> user >> nice >> system >> idleTicks >> iowait)
      idle[cpu] = idleTicks + iowait;
  }
  return idle;
}

// TOLVANE_BENCH_CPUS ("2,3"), or of the processors this driver may use the
// two that were idle the longest over half a second: the machine is shared.
std::vector<int> benchCpus() {
  std::vector<int> cpus;
  if (const char* named = std::getenv("TOLVANE_BENCH_CPUS")) {
    std::stringstream list(named);
    std::string item;
    while (std::getline(list, item, ',')) cpus.push_back(std::atoi(item.c_str()));
    return cpus;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  const std::map<int, long long> before = idleTimes();
  poll(nullptr, 0, 500);
  const std::map<int, long long> after = idleTimes();
  std::vector<std::pair<long long, int>> idlest;
  for (const auto& [cpu, ticks] : after)
    if (cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed) && before.count(cpu) != 0)
      idlest.push_back({ticks - before.at(cpu), cpu});
  std::sort(idlest.begin(), idlest.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (size_t i = 0; i < idlest.size() && i < 2; ++i) cpus.push_back(idlest[i].second);
  std::sort(cpus.begin(), cpus.end());
  if (cpus.empty()) cpus.push_back(0);
  return cpus;
}

std::string cpuList(const std::vector<int>& cpus) {
  std::string text;
  for (int cpu : cpus) {
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
  }
  return text;
}

// --- The site: one configuration, a directory per node ----------------------

enum class Kind { kRight, kWrong, kHangUp, kLevel };

// The mix, by node number: of every eight nodes four callers type the right
// password, two type three wrong ones, one hangs up at the prompt, and one
// is let through on the level. The eight share three users (the right
// callers one, the wrong and the hung-up one, the level passes one), so that
// the lockout counts three refusals for each group's second user, all made
// at once by different gates.
Kind kindOf(int node) {
  switch (node % 8) {
    case 0:
    case 1:
    case 2:
    case 3:
      return Kind::kRight;
    case 4:
    case 5:
      return Kind::kWrong;
    case 6:
      return Kind::kHangUp;
    default:
      return Kind::kLevel;
  }
}

std::string userOf(int node) {
  const int group = (node - 1) / 8;
  switch (kindOf(node)) {
    case Kind::kRight:
      return "CALLER A" + std::to_string(group);
    case Kind::kLevel:
      return "CALLER D" + std::to_string(group);
    default:
      return "CALLER B" + std::to_string(group);
  }
}

int expectedStatus(Kind kind) {
  switch (kind) {
    case Kind::kWrong:
      return 2;
    case Kind::kHangUp:
      return 3;
    default:
      return 0;
  }
}

const char* expectedOutcome(Kind kind) {
  switch (kind) {
    case Kind::kWrong:
      return "refused";
    case Kind::kHangUp:
      return "hung-up";
    default:
      return "let-through";
  }
}

struct Site {
  std::string dir;
  std::string prompt;  // set 2's prompt screen as written
  std::string access;
  int nodes = 0;
};

// TOLVANE.CFG names "SFDOORS.DAT" as it stands, so each gate reads the one
// in the directory it starts in: node<n>/, as a BBS starts doors in the
// node's own directory. The screens lie beside the configuration.
Site makeSite(int nodes, const std::string& password) {
  char pattern[] = "/tmp/tolvane-nodes-XXXXXX";
  Site site;
  if (mkdtemp(pattern) == nullptr) fail("cannot make a directory in /tmp");
  site.dir = pattern;
  site.nodes = nodes;
  site.prompt = ansiScreen(4096, 21);
  site.access = ansiScreen(1024, 22);
  const char* names[6] = {"PROMPT1.TXT", "PROMPT2.ANS", "PROMPT3.RIP",
                          "ACCESS1.TXT", "ACCESS2.ANS", "ACCESS3.RIP"};
  std::string config =
      "SFDOORS.DAT\r\n" + std::to_string(kThreshold) + "\r\nY\r\n" + password + "\r\n3\r\n*\r\n";
  for (int i = 0; i < 6; ++i) {
    config += site.dir + "/" + names[i] + "\r\n";
    writeFile(site.dir + "/" + names[i], i < 3 ? site.prompt : site.access);
  }
  writeFile(site.dir + "/TOLVANE.CFG", config);
  for (int node = 1; node <= nodes; ++node) {
    const std::string dir = site.dir + "/node" + std::to_string(node);
    std::filesystem::create_directory(dir);
    std::vector<std::string> info(34, "0");
    info[0] = "1";
    info[1] = userOf(node);
    info[2] = "HISPASS";
    info[3] = "JOHN";
    info[4] = "19200";
    info[5] = "1";
    info[6] = "60";
    info[8] = "C:\\BBS";
    info[9] = "TRUE";
    info[10] = kindOf(node) == Kind::kLevel ? "5" : "100";
    info[23] = std::to_string(node);
    info[33] = "FALSE";
    std::string text;
    for (const std::string& line : info) text += line + "\r\n";
    writeFile(dir + "/SFDOORS.DAT", text);
  }
  return site;
}

void removeSite(const Site& site) {
  if (site.dir.rfind("/tmp/tolvane-nodes-", 0) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(site.dir, ignored);
}

// --- One gate as its caller sees it -----------------------------------------

enum class Step { kPrompt, kTyping, kEntered, kDone };

struct Gate {
  int node = 0;
  Kind kind = Kind::kRight;
  Started s;
  Received caller, op;
  Step step = Step::kPrompt;
  int attempt = 0;         // wrong callers: the attempt being typed, 0 to 2
  std::string typing;      // the keys of the attempt, without Enter
  size_t attemptFrom = 0;  // caller bytes when the attempt was first typed
  int64_t typedNs = 0;     // when it was last typed
  size_t enteredAt = 0;    // caller bytes when Enter went
  int64_t enterNs = 0;
  int64_t answerNs = 0;  // the first byte after Enter
  bool exited = false;
  int status = -1;
  double cpuMs = 0;
  long anonKb = 0;  // anonymous resident size at the last look
};

size_t starsSince(const Gate& g, size_t from) {
  // Only the tail is kept; the echoes of an attempt are always its last
  // bytes while it is typed.
  const size_t got = g.caller.bytes - from;
  const size_t look = std::min(got, g.caller.tail.size());
  return static_cast<size_t>(
      std::count(g.caller.tail.end() - static_cast<long>(look), g.caller.tail.end(), '*'));
}

void typeKeys(Gate& g, const std::string& keys) {
  if (write(g.s.callerMaster, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    fail("node " + std::to_string(g.node) + ": cannot type");
  g.typedNs = nowNs();
}

// The wrong attempts: neither the right password nor its start.
const char* const kWrongAttempts[3] = {"SECRE", "WRONG", "SECRETS"};

void beginAttempt(Gate& g, const std::string& keys) {
  g.typing = keys;
  g.attemptFrom = g.caller.bytes;
  g.step = Step::kTyping;
  typeKeys(g, keys);
}

// Moves the caller on once the door has answered what it last did. The
// door throws away what was typed before an attempt begins, so keys that
// brought no echo within kRetypeMs are typed again; an attempt goes in
// whole, in one write, so the door takes all of it or none.
void advance(Gate& g, int64_t now) {
  if (g.exited || g.s.callerMaster < 0) return;
  switch (g.step) {
    case Step::kPrompt:
    case Step::kDone:
      return;
    case Step::kTyping: {
      const size_t echoed = starsSince(g, g.attemptFrom);
      if (echoed >= g.typing.size()) {
        // Keys typed again after all whose echo was only slow: harmless
        // in a wrong attempt, fatal to a right one.
        if (echoed > g.typing.size() && g.kind == Kind::kRight)
          fail("node " + std::to_string(g.node) + ": the password typed twice");
        g.enteredAt = g.caller.bytes;
        g.enterNs = nowNs();
        typeKeys(g, "\r");
        g.step = Step::kEntered;
      } else if (echoed == 0 && now - g.typedNs > int64_t{kRetypeMs} * 1000000) {
        typeKeys(g, g.typing);
      }
      return;
    }
    case Step::kEntered:
      if (g.kind != Kind::kWrong) return;
      // A wrong attempt is wiped with as many backspaces, spaces and
      // backspaces again; the next one begins after that.
      if (g.caller.bytes >= g.enteredAt + 3 * g.typing.size() && g.attempt < 2) {
        ++g.attempt;
        beginAttempt(g, kWrongAttempts[g.attempt]);
      }
      return;
  }
}

void hangUp(Gate& g) {
  for (int* fd : {&g.s.callerMaster, &g.s.callerSlave}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Reads what every gate has sent, waiting up to `ms` for something; reaps
// the gates that have exited, with their CPU.
void pumpAll(std::vector<Gate>& gates, int ms) {
  std::vector<pollfd> watch;
  for (const Gate& g : gates) {
    if (g.s.operatorMaster >= 0) watch.push_back({g.s.operatorMaster, POLLIN, 0});
    if (g.s.callerMaster >= 0) watch.push_back({g.s.callerMaster, POLLIN, 0});
  }
  poll(watch.data(), watch.size(), ms);
  for (Gate& g : gates) {
    if (g.s.operatorMaster >= 0) drainInto(g.s.operatorMaster, g.op);
    if (g.s.callerMaster >= 0) {
      // The first byte after Enter is stamped as it is read.
      const size_t before = g.caller.bytes;
      drainInto(g.s.callerMaster, g.caller);
      if (g.step == Step::kEntered && g.answerNs == 0 && g.caller.bytes > before &&
          before >= g.enteredAt)
        g.answerNs = nowNs();
    }
    if (g.exited) continue;
    int status = 0;
    rusage usage{};
    if (wait4(g.s.pid, &status, WNOHANG, &usage) == g.s.pid) {
      g.exited = true;
      g.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      g.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
      g.s.pid = -1;
    }
  }
}

void stopAll(std::vector<Gate>& gates) {
  for (Gate& g : gates) stopProgram(g.s);
}

LaunchPlan gateLaunch(const Site& site, int node, const std::vector<int>& cpus,
                      const std::vector<std::string>& env) {
  LaunchPlan plan;
  // Named from the node's directory: the door sees its command line in
  // capitals, as DOS gave it, and a full path in lower case would have it
  // look through /tmp for each directory on the way.
  plan.argv = {TOLVANE_BINARY, "../TOLVANE.CFG"};
  plan.dir = site.dir + "/node" + std::to_string(node);
  plan.cpus = cpus;
  plan.env = env;
  return plan;
}

bool waitFor(std::vector<Gate>& gates, int64_t until, const std::function<bool()>& done) {
  while (!done()) {
    if (nowNs() > until) return false;
    pumpAll(gates, 2);
    const int64_t now = nowNs();
    for (Gate& g : gates) advance(g, now);
  }
  return true;
}

// --- Memory from /proc --------------------------------------------------------

struct Memory {
  long pssKb = -1;
  long privateKb = -1;
};

// Pss and Private_Clean + Private_Dirty of smaps_rollup. The door is not
// dumpable, so only root may read its maps: -1 otherwise.
Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string name;
  long kb = 0;
  std::string unit;
  std::string first;
  std::getline(in, first);
  while (in >> name >> kb >> unit) {
    if (name == "Pss:") m.pssKb = kb;
    if (name == "Private_Clean:" || name == "Private_Dirty:")
      m.privateKb = (m.privateKb < 0 ? 0 : m.privateKb) + kb;
  }
  return m;
}

// The anonymous resident size (RssAnon of /proc/PID/status, which anyone
// may read): what a gate holds of its own, the hash's working memory among
// it. Its program and libraries are in pages every gate shares.
long anonymousKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  return -1;
}

struct MemoryTotals {
  long pssSumKb = 0;
  long largestPrivateKb = 0;
  int counted = 0;
  bool readable = true;
};

template <typename Each>
MemoryTotals totalsOver(const std::vector<Gate>& gates, Each&& wanted) {
  MemoryTotals t;
  for (const Gate& g : gates) {
    if (g.exited || g.s.pid <= 0 || !wanted(g)) continue;
    const Memory m = memoryOf(g.s.pid);
    if (m.pssKb < 0 || m.privateKb < 0) {
      t.readable = false;
      continue;
    }
    t.pssSumKb += m.pssKb;
    t.largestPrivateKb = std::max(t.largestPrivateKb, m.privateKb);
    ++t.counted;
  }
  return t;
}

// --- The validity checks -------------------------------------------------------

std::string fieldOf(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

void checkOutcomes(const std::vector<Gate>& gates) {
  for (const Gate& g : gates) {
    if (!g.exited) fail("node " + std::to_string(g.node) + " did not end");
    if (g.status != expectedStatus(g.kind))
      fail("node " + std::to_string(g.node) + " ended with status " + std::to_string(g.status) +
           ", its caller made it " + std::to_string(expectedStatus(g.kind)));
  }
}

void checkLog(const Site& site, const std::vector<Gate>& gates) {
  std::ifstream in(site.dir + "/run.log", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty() || text.back() != '\n') fail("the run log does not end with a whole line");
  std::map<int, std::string> byNode;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    int node = std::atoi(fieldOf(line, "node").c_str());
    // A level pass ends before the gate reads the node (line 24): it shows
    // as "-", and its user, one a group of eight, tells which node it was.
    if (fieldOf(line, "node") == "-") {
      for (int level = 7; level <= site.nodes; level += 8)
        if (line.find(" user=\"" + userOf(level) + "\"") != std::string::npos) node = level;
    }
    if (node < 1 || node > site.nodes || byNode.count(node) != 0)
      fail("the run log holds a line that is no node's own: " + line);
    byNode[node] = line;
  }
  if (byNode.size() != gates.size())
    fail("the run log holds " + std::to_string(byNode.size()) + " lines for " +
         std::to_string(gates.size()) + " runs");
  for (const Gate& g : gates) {
    const std::string& got = byNode[g.node];
    if (fieldOf(got, "outcome") != expectedOutcome(g.kind) ||
        fieldOf(got, "status") != std::to_string(expectedStatus(g.kind)) ||
        got.find("user=\"" + userOf(g.node) + "\"") == std::string::npos)
      fail("node " + std::to_string(g.node) + "'s log line is not its run's: " + got);
  }
}

// Every wrong and hung-up caller's run is one refusal of its group's user;
// the right callers' user is cleared, the level passes' never counted.
void checkLockout(const Site& site) {
  std::map<std::string, size_t> expected;
  for (int node = 1; node <= site.nodes; ++node)
    if (kindOf(node) == Kind::kWrong || kindOf(node) == Kind::kHangUp) ++expected[userOf(node)];
  std::ifstream in(site.dir + "/TOLVANE.CFG.lockout");
  std::string line;
  if (!std::getline(in, line) || line != "TOLVANE lockout 1")
    fail("the lockout state file is missing or has no header");
  std::map<std::string, size_t> found;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    const size_t second = line.find('\t', tab + 1);
    if (tab == std::string::npos || second == std::string::npos)
      fail("the lockout state file holds a broken line: " + line);
    if (line.substr(tab + 1, second - tab - 1) != "0") fail("a user is locked out: " + line);
    const std::string times = line.substr(second + 1);
    // A user is "NAME", the key of the whole name in 16 hex digits, and the
    // name as shown.
    const std::string user = line.substr(0, tab);
    if (user.rfind("NAME ", 0) != 0 || user.size() < 22)
      fail("the lockout state file counts a user who is no caller's: " + line);
    found[user.substr(22)] =
        times.empty() ? 0 : static_cast<size_t>(std::count(times.begin(), times.end(), ',')) + 1;
  }
  if (found != expected)
    fail("the lockout counts are not the runs' own: " + std::to_string(found.size()) +
         " users counted, " + std::to_string(expected.size()) + " refused");
}

// --- 8. Many nodes ---------------------------------------------------------------

struct NodesRun {
  std::vector<double> promptMs;
  std::vector<double> cpuMs;
  MemoryTotals memory;
};

std::vector<std::string> siteEnvironment(const Site& site) {
  return {"TOLVANE_LOCKOUT=" + std::string(kLockout), "TOLVANE_LOG=" + site.dir + "/run.log"};
}

// Runs `nodes` gates of the mix at once and checks that the run went as its
// callers made it go.
NodesRun runNodes(int nodes, const std::vector<int>& cpus) {
  const Site site = makeSite(nodes, "SECRET");
  std::vector<Gate> gates(static_cast<size_t>(nodes));
  for (int node = 1; node <= nodes; ++node) {
    Gate& g = gates[static_cast<size_t>(node - 1)];
    g.node = node;
    g.kind = kindOf(node);
  }
  // All at once: the next starts as soon as the previous has been forked.
  for (Gate& g : gates) {
    g.s = startProgram(gateLaunch(site, g.node, cpus, siteEnvironment(site)));
    if (g.s.pid <= 0) fail("cannot start node " + std::to_string(g.node) + " (out of ptys?)");
  }
  const int64_t until = nowNs() + int64_t{kRunBoundMs} * 1000000;
  const size_t promptBytes = sentSize(site.prompt);
  // The whole prompt's time is when its last byte was read: looked at each
  // round, a round is at most a few milliseconds.
  std::vector<int64_t> wholeAt(gates.size(), 0);
  auto allWhole = [&] {
    bool all = true;
    for (size_t i = 0; i < gates.size(); ++i) {
      Gate& g = gates[i];
      if (g.kind == Kind::kLevel) continue;
      if (wholeAt[i] == 0 && g.caller.bytes >= promptBytes) wholeAt[i] = nowNs();
      if (wholeAt[i] == 0) all = false;
    }
    return all;
  };
  if (!waitFor(gates, until, allWhole)) fail("not every prompt arrived");
  NodesRun run;
  for (size_t i = 0; i < gates.size(); ++i)
    if (gates[i].kind != Kind::kLevel)
      run.promptMs.push_back(static_cast<double>(wholeAt[i] - gates[i].s.startedNs) / 1e6);
  // Every gate at its prompt: what they hold together.
  run.memory = totalsOver(gates, [](const Gate& g) { return g.kind != Kind::kLevel; });

  const int64_t settle = nowNs() + int64_t{kSettleMs} * 1000000;
  waitFor(gates, settle, [] { return false; });
  for (Gate& g : gates) {
    g.step = Step::kDone;
    if (g.kind == Kind::kRight) beginAttempt(g, "SECRET");
    if (g.kind == Kind::kWrong) beginAttempt(g, kWrongAttempts[0]);
    if (g.kind == Kind::kHangUp) hangUp(g);
  }
  auto allExited = [&] {
    return std::all_of(gates.begin(), gates.end(), [](const Gate& g) { return g.exited; });
  };
  if (!waitFor(gates, until, allExited)) fail("not every gate ended");
  checkOutcomes(gates);
  for (const Gate& g : gates) run.cpuMs.push_back(g.cpuMs);
  stopAll(gates);
  checkLog(site, gates);
  checkLockout(site);
  removeSite(site);
  return run;
}

// One gate of each node of the first eight, one after another: the mix
// alone, for the CPU of a run; and `prompts` right callers alone, each
// stopped at its prompt, for the start to the prompt. Those are counted as
// refusals, each of a user its own or shared with three others, so none is
// ever locked out.
struct Alone {
  std::vector<double> promptMs;
  double cpuMs = 0;
};

Alone runAlone(const std::vector<int>& cpus, int prompts) {
  Alone alone;
  std::vector<double> cpu;
  const Site site = makeSite(8 + 2 * prompts, "SECRET");
  const size_t promptBytes = sentSize(site.prompt);
  for (int node = 1; node <= 8; ++node) {
    std::vector<Gate> gates(1);
    Gate& g = gates[0];
    g.node = node;
    g.kind = kindOf(node);
    g.s = startProgram(gateLaunch(site, node, cpus, siteEnvironment(site)));
    const int64_t until = nowNs() + int64_t{kRunBoundMs} * 1000000;
    if (g.kind != Kind::kLevel) {
      if (!waitFor(gates, until, [&] { return g.caller.bytes >= promptBytes; }))
        fail("a gate alone never showed its prompt");
      waitFor(gates, nowNs() + int64_t{kSettleMs} * 1000000, [] { return false; });
      if (g.kind == Kind::kRight) beginAttempt(g, "SECRET");
      if (g.kind == Kind::kWrong) beginAttempt(g, kWrongAttempts[0]);
      if (g.kind == Kind::kHangUp) hangUp(g);
    }
    if (!waitFor(gates, until, [&] { return g.exited; })) fail("a gate alone did not end");
    checkOutcomes(gates);
    cpu.push_back(g.cpuMs);
    stopAll(gates);
  }
  for (int node = 9; static_cast<int>(alone.promptMs.size()) < prompts; ++node) {
    if (kindOf(node) != Kind::kRight) continue;
    std::vector<Gate> gates(1);
    Gate& g = gates[0];
    g.node = node;
    g.s = startProgram(gateLaunch(site, node, cpus, siteEnvironment(site)));
    int64_t wholeAt = 0;
    if (!waitFor(gates, nowNs() + int64_t{kRunBoundMs} * 1000000, [&] {
          if (g.caller.bytes >= promptBytes) wholeAt = nowNs();
          return wholeAt != 0;
        }))
      fail("a gate alone never showed its prompt");
    alone.promptMs.push_back(static_cast<double>(wholeAt - g.s.startedNs) / 1e6);
    stopAll(gates);
  }
  removeSite(site);
  alone.cpuMs = mean(cpu);
  return alone;
}

// As many programs that write one byte to their line, started at once the
// same way: the start to the first byte, which is all the machine can do.
std::vector<double> oneByteWriters(int count, const std::vector<int>& cpus) {
  std::vector<Gate> writers(static_cast<size_t>(count));
  for (Gate& w : writers) {
    LaunchPlan plan;
    plan.argv = {BENCH_BIN_DIR "/bench_one_byte"};
    plan.cpus = cpus;
    w.s = startProgram(plan);
    if (w.s.pid <= 0) fail("cannot start a one-byte writer");
  }
  if (!waitFor(writers, nowNs() + int64_t{kRunBoundMs} * 1000000, [&] {
        return std::all_of(writers.begin(), writers.end(),
                           [](const Gate& w) { return w.caller.bytes >= 1; });
      }))
    fail("not every one-byte writer wrote");
  std::vector<double> ms;
  for (const Gate& w : writers)
    ms.push_back(static_cast<double>(w.caller.firstNs - w.s.startedNs) / 1e6);
  stopAll(writers);
  return ms;
}

// As many gates' start-up work done bare (bench/bare_gate.cc), one a node
// as the gates are started: the start to the first byte, which is what a
// sandboxed gate in two processes cannot do with less.
std::vector<double> bareGates(int count, const std::vector<int>& cpus) {
  const Site site = makeSite(count, "SECRET");
  std::vector<Gate> bare(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    LaunchPlan plan;
    plan.argv = {BENCH_BIN_DIR "/bench_bare_gate", "../TOLVANE.CFG"};
    plan.dir = site.dir + "/node" + std::to_string(i + 1);
    plan.cpus = cpus;
    Gate& b = bare[static_cast<size_t>(i)];
    b.s = startProgram(plan);
    if (b.s.pid <= 0) fail("cannot start a bare gate");
  }
  if (!waitFor(bare, nowNs() + int64_t{kRunBoundMs} * 1000000, [&] {
        return std::all_of(bare.begin(), bare.end(),
                           [](const Gate& b) { return b.caller.bytes >= 1; });
      }))
    fail("not every bare gate wrote");
  std::vector<double> ms;
  for (const Gate& b : bare)
    ms.push_back(static_cast<double>(b.caller.firstNs - b.s.startedNs) / 1e6);
  stopAll(bare);
  removeSite(site);
  return ms;
}

// As many bare programs as gates, each waiting on its own line, started
// the same way: the least memory a program per node can cost.
MemoryTotals bareProgramsMemory(int count, const std::vector<int>& cpus) {
  std::vector<Gate> programs(static_cast<size_t>(count));
  for (Gate& p : programs) {
    LaunchPlan plan;
    plan.argv = {BENCH_BIN_DIR "/bench_raw_echo"};
    plan.cpus = cpus;
    p.s = startProgram(plan);
    if (p.s.pid <= 0) fail("cannot start a bare program");
  }
  if (!waitFor(programs, nowNs() + int64_t{kRunBoundMs} * 1000000, [&] {
        return std::all_of(programs.begin(), programs.end(),
                           [](const Gate& p) { return p.caller.bytes >= 1; });
      }))
    fail("the bare programs never got ready");
  const MemoryTotals totals = totalsOver(programs, [](const Gate&) { return true; });
  stopAll(programs);
  return totals;
}

void figureNodes() {
  const std::vector<int> cpus = benchCpus();
  std::fprintf(stderr, "many nodes on processors %s...\n", cpuList(cpus).c_str());
  const Alone alone = runAlone(cpus, 100);
  const double aloneMedian = median(alone.promptMs);
  const double aloneP99 = percentile(alone.promptMs, 99);
  for (const int nodes : {32, 128, 256}) {
    const NodesRun run = runNodes(nodes, cpus);
    const MemoryTotals bare = bareProgramsMemory(static_cast<int>(run.memory.counted), cpus);
    const std::vector<double> writers = oneByteWriters(nodes, cpus);
    const std::vector<double> bareStarts = bareGates(nodes, cpus);
    const std::string n = "8. " + std::to_string(nodes) + " nodes";
    const double p50 = median(run.promptMs), p99 = percentile(run.promptMs, 99);
    const double writersP99 = percentile(writers, 99);
    const double bareP99 = percentile(bareStarts, 99);
    if (nodes == 256) {
      row(n + ": start to prompt, median (ms)", fixed(p50, 2), fixed(aloneMedian, 2) + " (alone)",
          p50 / aloneMedian, "(no target)", true);
      row(n + ": start to prompt, 99th percentile (ms)", fixed(p99, 2),
          fixed(aloneP99, 2) + " (alone)", p99 / aloneP99, "<= 100 ms", p99 <= 100);
    } else {
      noTargetRow(n + ": start to prompt, median (ms)", fixed(p50, 2),
                  fixed(aloneMedian, 2) + " (alone)", p50 / aloneMedian);
      noTargetRow(n + ": start to prompt, 99th percentile (ms)", fixed(p99, 2),
                  fixed(aloneP99, 2) + " (alone)", p99 / aloneP99);
    }
    noTargetRow(n + ": start to prompt, 99th percentile, against " + std::to_string(nodes) +
                    " one-byte writers at once (ms)",
                fixed(p99, 2), fixed(writersP99, 2) + " (writers)", p99 / writersP99);
    const std::string againstBare = n + ": start to prompt, 99th percentile, against " +
                                    std::to_string(nodes) + " bare gates at once (ms)";
    if (nodes == 256) {
      row(againstBare, fixed(p99, 2), fixed(bareP99, 2) + " (bare gates)", p99 / bareP99,
          "ratio <= 1.5", p99 / bareP99 <= 1.5);
    } else {
      noTargetRow(againstBare, fixed(p99, 2), fixed(bareP99, 2) + " (bare gates)", p99 / bareP99);
    }
    if (!run.memory.readable || !bare.readable || run.memory.counted == 0) {
      std::fprintf(stderr,
                   "bench: no smaps_rollup to read (the door is not dumpable: run as "
                   "root for the memory figures)\n");
    } else {
      const std::string count = std::to_string(run.memory.counted);
      noTargetRow(n + ": sum of Pss, " + count + " at the prompt (KiB)",
                  std::to_string(run.memory.pssSumKb),
                  std::to_string(bare.pssSumKb) + " (" + count + " bare programs)",
                  static_cast<double>(run.memory.pssSumKb) / static_cast<double>(bare.pssSumKb));
      row(n + ": largest private size (KiB)", std::to_string(run.memory.largestPrivateKb),
          std::to_string(bare.largestPrivateKb) + " (bare program)",
          static_cast<double>(run.memory.largestPrivateKb) /
              static_cast<double>(bare.largestPrivateKb),
          "< 512 KiB", run.memory.largestPrivateKb < 512);
    }
    const double cpu = mean(run.cpuMs);
    noTargetRow(n + ": CPU a run, mean over the mix (ms)", fixed(cpu, 2),
                fixed(alone.cpuMs, 2) + " (one at a time)", cpu / alone.cpuMs);
  }
}

// --- 9. Many hashes at once ------------------------------------------------------

struct HashesRun {
  double slowestMs = 0;
  double medianMs = 0;
  long peakTotalKb = 0;  // the gates' anonymous resident sizes added up, at their highest
};

// `nodes` right callers of a hashed gate: each types the password, and once
// every echo is in, Enter goes to all of them in one loop.
HashesRun runHashes(int nodes, const std::vector<int>& cpus, const std::string& slots) {
  const Site site = makeSite(1, kHashedSecret);
  std::vector<Gate> gates(static_cast<size_t>(nodes));
  // Many gates of one user at once: the lockout on by default would count
  // them as that user's refusals and lock the later ones out.
  std::vector<std::string> env = {"TOLVANE_LOG=" + site.dir + "/run.log", "TOLVANE_LOCKOUT=off"};
  if (!slots.empty()) env.push_back("TOLVANE_HASH_SLOTS=" + slots);
  for (int i = 0; i < nodes; ++i) {
    gates[static_cast<size_t>(i)].node = i + 1;
    gates[static_cast<size_t>(i)].kind = Kind::kRight;
  }
  // Every gate starts in node 1's directory, whose drop file (a right
  // caller's) they all only read.
  for (Gate& g : gates) {
    g.s = startProgram(gateLaunch(site, 1, cpus, env));
    if (g.s.pid <= 0) fail("cannot start a hashed gate");
  }
  const int64_t until = nowNs() + int64_t{kRunBoundMs} * 1000000;
  const size_t promptBytes = sentSize(site.prompt);
  if (!waitFor(gates, until, [&] {
        return std::all_of(gates.begin(), gates.end(),
                           [&](const Gate& g) { return g.caller.bytes >= promptBytes; });
      }))
    fail("not every hashed gate showed its prompt");
  waitFor(gates, nowNs() + int64_t{kSettleMs} * 1000000, [] { return false; });
  for (Gate& g : gates) {
    g.typing = "SECRET";
    g.attemptFrom = g.caller.bytes;
    typeKeys(g, g.typing);
  }
  // Every echo in (keys the door threw away are typed again), and only
  // then Enter for all.
  if (!waitFor(gates, until, [&] {
        const int64_t now = nowNs();
        bool all = true;
        for (Gate& g : gates) {
          const size_t echoed = starsSince(g, g.attemptFrom);
          if (echoed > g.typing.size()) fail("a hashed gate's password typed twice");
          if (echoed < g.typing.size()) all = false;
          if (echoed == 0 && now - g.typedNs > int64_t{kRetypeMs} * 1000000) typeKeys(g, g.typing);
        }
        return all;
      }))
    fail("not every password was echoed");
  for (Gate& g : gates) {
    g.enteredAt = g.caller.bytes;
    g.step = Step::kEntered;
    g.enterNs = nowNs();
    if (write(g.s.callerMaster, "\r", 1) != 1) fail("cannot type Enter");
  }
  HashesRun run;
  // The anonymous resident sizes are looked at every round until every
  // gate has answered, a round being a millisecond or two.
  if (!waitFor(gates, until, [&] {
        long total = 0;
        for (Gate& g : gates) {
          if (g.exited || g.s.pid <= 0) continue;
          const long kb = anonymousKb(g.s.pid);
          if (kb > 0) g.anonKb = kb;
          total += g.anonKb;
        }
        run.peakTotalKb = std::max(run.peakTotalKb, total);
        return std::all_of(gates.begin(), gates.end(),
                           [](const Gate& g) { return g.answerNs != 0; });
      }))
    fail("not every hashed gate answered");
  std::vector<double> answers;
  for (const Gate& g : gates) answers.push_back(static_cast<double>(g.answerNs - g.enterNs) / 1e6);
  run.slowestMs = *std::max_element(answers.begin(), answers.end());
  run.medianMs = median(answers);
  if (!waitFor(gates, until, [&] {
        return std::all_of(gates.begin(), gates.end(), [](const Gate& g) { return g.exited; });
      }))
    fail("not every hashed gate ended");
  checkOutcomes(gates);
  stopAll(gates);
  removeSite(site);
  return run;
}

void figureHashes() {
  const std::vector<int> cpus = benchCpus();
  std::fprintf(stderr, "many hashes on processors %s...\n", cpuList(cpus).c_str());
  // One gate alone, five times: its Enter to answer and its peak.
  std::vector<double> aloneMs;
  std::vector<double> alonePeak;
  for (int run = 0; run < 5; ++run) {
    const HashesRun one = runHashes(1, cpus, "");
    aloneMs.push_back(one.slowestMs);
    alonePeak.push_back(static_cast<double>(one.peakTotalKb));
  }
  const double aloneAnswer = median(aloneMs);
  const double onePeak = median(alonePeak);
  struct Case {
    int nodes;
    std::string slots;  // TOLVANE_HASH_SLOTS, "" for the default
    std::string name;
  };
  const Case cases[] = {
      {8, "", "9. 8 hashes at once"},
      {32, "", "9. 32 hashes at once"},
      {32, "32", "9. 32 hashes at once, no limit (TOLVANE_HASH_SLOTS=32)"},
  };
  for (const Case& c : cases) {
    const HashesRun run = runHashes(c.nodes, cpus, c.slots);
    noTargetRow(c.name + ": slowest Enter to answer (ms)", fixed(run.slowestMs, 1),
                fixed(aloneAnswer, 1) + " (alone)", run.slowestMs / aloneAnswer);
    noTargetRow(c.name + ": median Enter to answer (ms)", fixed(run.medianMs, 1),
                fixed(aloneAnswer, 1) + " (alone)", run.medianMs / aloneAnswer);
    noTargetRow(c.name + ": peak anonymous memory, all gates (KiB)",
                std::to_string(run.peakTotalKb), fixed(onePeak, 0) + " (one gate)",
                static_cast<double>(run.peakTotalKb) / onePeak);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Three descriptors a gate, and a few hundred gates.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> wanted(argv + 1, argv + argc);
  for (const std::string& name : wanted)
    if (name != "nodes" && name != "hashes") fail("no figure named " + name);
  auto asked = [&](const char* name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };
  if (asked("nodes")) figureNodes();
  if (asked("hashes")) figureHashes();
}
