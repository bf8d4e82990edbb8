#!/bin/sh
# Magicka (0.9 tested): a door with Stdio = false and the drop file
# DOOR32.SYS, which names the caller's socket. The gate, then the protected
# door, for the caller on this node. Prefer Stdio mode (magicka-stdio.sh):
# in this mode a refused caller's socket is shut down, which makes
# Magicka's session die and leaves the node marked busy (nodeinuse.N), so
# that user cannot log on again until it is cleared.
#
# In the door's .ini section:
#     Command = /bbs/gates/magicka-socket.sh
#     Stdio = false
# Magicka runs the command through sh with the node and the socket as its
# arguments, in its own working directory, on its own terminal; so the
# script goes to the node's directory. Every node's door shares that
# terminal: the first gate takes its keyboard, and a gate that finds it
# taken runs without one and leaves the terminal's modes alone.
#
# The gate's configuration serves every node: line 1 is door32.sys, the
# screens are full paths. Magicka can give two callers who connect in the
# same moment one node, and both gates then read the door32.sys written
# last: use threshold 0 (line 2) and line 3 Y, so that every caller types
# the password, until Magicka picks nodes safely. A second gate on a node
# lets no one through by rule and logs that the host gave the node twice;
# the first cannot know.

# Your system: set these here, or in the environment Magicka runs in.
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
# A lockout as in Stdio mode (5 refusals in 15 minutes), for a caller who
# logs on again; set GATE_LOCKOUT to another N/M.
GATE_LOCKOUT=${GATE_LOCKOUT:-5/15}
GATE_STATE=${GATE_STATE:-}
MAGICKA_PATH=${MAGICKA_PATH:-/bbs/magicka}  # the BBS Path of bbs.ini

fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

node=${1:-}
[ -n "$node" ] || fail "no node: Magicka gives it as the first argument"
cd "$MAGICKA_PATH/node$node" 2>/dev/null || fail "cannot go to $MAGICKA_PATH/node$node"

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

# DOOR32.SYS names the socket, the same one as the second argument.
TOLVANE_NODE=$node \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
