#!/bin/sh
# WWIV (5.9 tested) on Linux: a chain with exec mode STDIO and the drop
# file DORINFO1.DEF. The gate, then the protected door, for the caller on
# this node.
#
# The protected chain, edited in the BBS with //CHEDIT (not in wwivconfig):
# exec mode STDIO, multi-user (so that two nodes run it at once), F) Launch
# From "Temp/Node Directory" (from the BBS root every caller is kept out
# with a start-up error), and as its command line
#     /bbs/gates/wwiv.sh %N
# %N is the node. WWIV writes CHAIN.TXT, DOOR.SYS, DOOR32.SYS and
# DORINFO1.DEF in lower case in the node's own directory (e/<node>/temp),
# where it starts the door. Of the four, only DORINFO1.DEF says a local
# logon is local (its DOOR32.SYS and DOOR.SYS give 38400 for one, and its
# CHAIN.TXT a port): name it, so that line 3 of the configuration decides
# for local logons. DORINFO1.DEF names COM1, which is the caller on the
# door's standard input and output here.
#
# The gate's configuration serves every node: line 1 is dorinfo1.def, the
# screens are full paths.

# Your system: set these here, or in the environment WWIV gives doors.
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

# The door's standard error is the caller's terminal: nothing of the script
# may go there.
fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

node=${1:-}
[ -n "$node" ] || fail "no node: give %N on the command line"

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node TOLVANE_COM1=stdio \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
