#!/bin/sh
# Magicka (0.9 tested): a door with Stdio = true and the drop file
# DOOR32.SYS. The gate, then the protected door, for the caller on this
# node. Stdio mode is the one to use: in socket mode a refused caller's
# line is shut down, and Magicka's session dies of it and leaves the node
# marked busy.
#
# In the door's .ini section:
#     Command = /bbs/gates/magicka-stdio.sh
#     Stdio = true
# Magicka runs a Stdio door's command without a shell, as one program, with
# the node and the caller's socket as its two arguments, in Magicka's own
# working directory; so the command is this script, which goes to the
# node's directory. Magicka's DOOR32.SYS names the socket even in Stdio
# mode, where the caller is on the door's standard input and output: the
# script says so (TOLVANE_COM1=stdio).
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
# In Stdio mode Magicka never hangs up a refused caller, who may open the
# gate again at once: the lockout is on here (5 refusals in 15 minutes);
# set GATE_LOCKOUT to another N/M, never to off.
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

TOLVANE_NODE=$node TOLVANE_COM1=stdio \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
