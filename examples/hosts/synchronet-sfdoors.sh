#!/bin/sh
# Synchronet (3.22a tested) on Linux: a native door with "Standard" I/O and
# the drop file SFDOORS.DAT. The gate, then the protected door, for the
# caller on this node.
#
# In SCFG, the protected item: Native Executable Yes, I/O "Standard",
# Multiple Concurrent Users Yes, drop file SFDOORS.DAT, and as its command
# line
#     /bbs/gates/synchronet-sfdoors.sh %n
# %n is this node's directory, which Synchronet gives each node on its own
# command line. SBBSNODE and SBBSNNUM in the door's environment are set in
# Synchronet's one process just before it starts a door, so two nodes that
# start one at the same moment can both get one node's: the script sets
# them again from %n, for the gate and for the door.
#
# The gate's configuration serves every node: line 1 is SFDOORS.DAT (the
# gate starts in the node's directory), the screens are full paths.

# Your system: set these here, or in the environment Synchronet gives doors.
GATE_PROGRAM=${GATE_PROGRAM:-tolvane}
GATE_CONFIG=${GATE_CONFIG:-/bbs/gates/files/FILES.CFG}
GATE_LOGS=${GATE_LOGS:-/bbs/logs}
PROTECTED_DOOR=${PROTECTED_DOOR:-/bbs/doors/files/run}
# Passed on to the gate only when set: the one-time codes' keys file
# (TOLVANE_KEYS), the lockout as refusals/minutes (TOLVANE_LOCKOUT) and the
# state directory (TOLVANE_STATE_DIR). A host that runs the command without
# a shell, or gives it an environment of its own, has no other place for
# them.
GATE_KEYS=${GATE_KEYS:-}
GATE_LOCKOUT=${GATE_LOCKOUT:-}
GATE_STATE=${GATE_STATE:-}

# Synchronet shows the door's standard error to its caller: nothing of the
# script may go there.
fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

node_dir=${1:-}
[ -n "$node_dir" ] || fail "no node directory: give %n on the command line"
cd "$node_dir" 2>/dev/null || fail "cannot go to $node_dir"
# The node's number ends its directory's name (node1, node2, ...).
node=$(basename "$node_dir")
node=${node##*[!0-9]}
[ -n "$node" ] || fail "no node number at the end of $node_dir"
SBBSNODE=$(pwd)/
SBBSNNUM=$node
export SBBSNODE SBBSNNUM

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node TOLVANE_COM1=stdio \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
