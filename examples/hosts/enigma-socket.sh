#!/bin/sh
# ENiGMA½ (0.5 tested): a local door (abracadabra) with io: socket and the
# drop file DOOR32.SYS. The gate connects to the port ENiGMA listens on for
# this door; then the protected door, for the caller on this node.
#
# In the menu entry's config:
#     dropFileType: DOOR32
#     cmd: /bbs/gates/enigma-socket.sh
#     args: [ "{dropFilePath}", "{node}", "{srvPort}" ]
#     io: socket
# ENiGMA gives its caller to the first connection to that port only, and
# ends the door when that connection closes: after a caller typed the
# password, the gate's own connection closes as the gate ends, and the door
# that follows is ended with it. In socket mode the protected door follows
# only a caller let through without a password (a level or local pass);
# put a gate in front of a door with io: stdio (enigma-stdio.sh) where you
# can.
#
# The gate's configuration serves every node: line 1 is door32.sys, the
# screens are full paths. ENiGMA's levels are 10, 30 and 100: a threshold
# (line 2) above 30 lets every ordinary user through without a password.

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

fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console.log" 2>/dev/null
  exit 4
}

drop_file=${1:-}
node=${2:-}
port=${3:-}
if [ -z "$drop_file" ] || [ -z "$node" ] || [ -z "$port" ]; then
  fail "give {dropFilePath}, {node} and {srvPort} as args"
fi
cd "$(dirname "$drop_file")" 2>/dev/null || fail "cannot go to the directory of $drop_file"

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node TOLVANE_COM1=tcp:127.0.0.1:$port \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-node$node.log" \
  TOLVANE_LOG="$GATE_LOGS/tolvane.log" \
  "$GATE_PROGRAM" "$GATE_CONFIG" || exit
exec "$PROTECTED_DOOR" "$@"
