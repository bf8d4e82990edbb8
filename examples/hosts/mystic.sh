#!/bin/sh
# Mystic on Unix: a door with the drop file DOOR32.SYS; the door inherits
# Mystic's standard input and output, which carry the caller (DOOR32.SYS
# says so with handle 0). The gate, then the protected door, for the caller
# on this node.
#
# The protected menu item runs this script with two of Mystic's door codes
# as its arguments: the node number, and the directory Mystic writes the
# node's drop files in:
#     /bbs/gates/mystic.sh NODE DROP-FILE-DIRECTORY
#
# The gate's configuration serves every node: line 1 is DOOR32.SYS, the
# screens are full paths.

# Your system: set these here, or in the environment Mystic runs in.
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

fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

node=${1:-}
drop_dir=${2:-}
if [ -z "$node" ] || [ -z "$drop_dir" ]; then fail "give the node and the drop file directory"; fi
cd "$drop_dir" 2>/dev/null || fail "cannot go to $drop_dir"

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
