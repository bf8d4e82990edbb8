// One gate to a node. A host that picks a free node by looking for its
// marker file and then making it can give one node to two callers who
// connect in the same moment: both gates read that node's one door
// information file, and the one that reads after the other caller's host
// rewrote it takes that caller for its own, and a pass by level would let
// it in on the other caller's level. So a gate holds its node's lock for
// its whole run; a gate that finds the lock held lets no one through by
// rule (local or level), asks for the password, and says on the console and
// in the run's record that the host gave one node to two callers. The gate
// that came first cannot know: the file it read may already be the second
// caller's.
//
// The lock is "tolvane-node-N.lock.1" (N the node TOLVANE_NODE names) in
// TOLVANE_STATE_DIR when both are set; else "tolvane-node-N.lock.1" beside
// the door information file ("tolvane-node.lock.1" while no node is named),
// which every gate of that node reads. A lock that cannot be taken at all
// is a doubt too: no pass by rule, and the console and record say why.
#pragma once

#include <string>

// Takes the lock for `node` (empty when the script names none) and the door
// information file at `infoPath`, held until the process ends. Says so
// when another gate holds it.
void takeNodeLock(const std::string& infoPath, const std::string& node);
// Why no pass by rule may be taken for the node: "" while this gate holds
// its lock.
const std::string& nodeLockDoubt();
// Gives the node back before the process ends, which otherwise does it: for
// a process that runs the door more than once (the in-process tests), so
// that no run leaves its lock file open behind it.
void releaseNodeLock();
// The line's process holds nothing of the node's lock: its parent, the
// judge, holds the place for the run.
void leaveNodeLockToJudge();
