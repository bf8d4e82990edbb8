#!/bin/sh
# ENiGMA½ (0.5 tested): a local door (abracadabra) with io: stdio and the
# drop file DOOR32.SYS. The gate, then the protected door, for the caller
# on this node.
#
# In the menu entry's config:
#     dropFileType: DOOR32
#     cmd: /bbs/gates/enigma-stdio.sh
#     args: [ "{dropFilePath}", "{node}" ]
#     io: stdio
# ENiGMA starts doors in the entry's own working directory, the same for
# every node; the drop file is the node's own, so the script goes to the
# directory the drop file lies in. ENiGMA deletes the drop file when the
# door ends, so the protected door runs from here, given the same
# arguments.
#
# The gate's configuration serves every node: line 1 is door32.sys, the
# screens are full paths. ENiGMA writes the levels 10 (a user in no
# group), 30 (every ordinary user) and 100 (sysops): a threshold (line 2)
# above 30 lets every ordinary user through without a password.

# The entry's nodeMax is how many nodes may run it at once (1 in ENiGMA's
# template). An env: block in the entry replaces the whole environment:
# give PATH there too, or full paths below.

# Your system: set these here, or in the entry's env.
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
# ENiGMA never hangs up a refused caller, who is back at the menu and may
# open the gate again at once: the lockout is on here (5 refusals in 15
# minutes); set GATE_LOCKOUT to another N/M, never to off.
GATE_LOCKOUT=${GATE_LOCKOUT:-5/15}
GATE_STATE=${GATE_STATE:-}

# The door's standard error is the caller's terminal: nothing of the script
# may go there.
fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

drop_file=${1:-}
node=${2:-}
if [ -z "$drop_file" ] || [ -z "$node" ]; then fail "give {dropFilePath} and {node} as args"; fi
cd "$(dirname "$drop_file")" 2>/dev/null || fail "cannot go to the directory of $drop_file"

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
