#!/bin/sh
# MBSE BBS (1.0.7.22 tested) on Linux: a door with the drop file
# door32.sys. The gate, then the protected door, for the caller on this
# node.
#
# In mbsetup, the protected menu item: NoSuid Yes, Comport Yes, and as its
# optional data
#     /bbs/gates/mbse.sh /N /U
# /N is the node and /U the caller's home directory. With NoSuid Yes MBSE
# runs the data through /bin/sh as the caller's own Unix account (with
# NoSuid No the door gets no arguments at all). With Comport No, MBSE's
# default, every caller's door32.sys says a local logon (comm type 0), and
# a gate whose line 3 is N would let every remote caller through: this
# script keeps everyone out then. With Comport Yes every caller, a local
# logon too, is on COM1, which is the caller's terminal on standard input
# and output (TOLVANE_COM1=stdio).
#
# MBSE writes door32.sys, door.sys and dorinfo1.def in lower case in the
# caller's home, where the door starts. Each gate runs as its caller's Unix
# user, and a gate writes no file another user owns: the run log and the
# console are one file per user (or set GATE_LOG=syslog), and the lockout's
# state lies in the caller's home. A directory several users' gates write
# in (GATE_LOGS) must be root's, group bbs, with the sticky bit (1770).
#
# MBSE ignores the door's exit status and takes a refused caller back to
# the menu. This script hangs a refused caller up instead, by sending
# SIGHUP to the caller's session (MBSE's process for that caller), which
# ends the call; set GATE_HANGUP=no to keep such a caller on. The lockout
# (5 refusals in 15 minutes) is on either way.
#
# The gate's configuration serves every node and user: line 1 is
# door32.sys, the screens are full paths, and it must be readable by group
# bbs.

# Your system: set these here (MBSE passes the door little environment).
GATE_PROGRAM=${GATE_PROGRAM:-tolvane}
GATE_CONFIG=${GATE_CONFIG:-/bbs/gates/files/FILES.CFG}
GATE_LOGS=${GATE_LOGS:-/bbs/logs}
PROTECTED_DOOR=${PROTECTED_DOOR:-/bbs/doors/files/run}
GATE_HANGUP=${GATE_HANGUP:-yes}
# Passed on to the gate only when set: the one-time codes' keys file
# (TOLVANE_KEYS), the lockout as refusals/minutes (TOLVANE_LOCKOUT) and the
# state directory (TOLVANE_STATE_DIR, here by default the caller's own).
GATE_KEYS=${GATE_KEYS:-}
GATE_LOCKOUT=${GATE_LOCKOUT:-5/15}
GATE_STATE=${GATE_STATE:-}

user=$(id -u)
GATE_LOG=${GATE_LOG:-$GATE_LOGS/tolvane-$user.log}

# The door's standard error is the caller's terminal: nothing of the script
# may go there.
fail() {
  printf '%s: %s\n' "$0" "$1" >>"$GATE_LOGS/gate-console-$user.log" 2>/dev/null
  exit 4
}

node=${1:-}
home=${2:-}
if [ -z "$node" ] || [ -z "$home" ]; then fail "give /N /U as the item's optional data"; fi
cd "$home" 2>/dev/null || fail "cannot go to $home"
# Comport No: every caller looks local.
case $(head -c 1 door32.sys 2>/dev/null) in
  0) fail "door32.sys says comm type 0 for every caller: set the item's Comport to Yes" ;;
esac
if [ -z "$GATE_STATE" ]; then
  GATE_STATE=$home/.tolvane
  [ -d "$GATE_STATE" ] || mkdir -m 700 "$GATE_STATE" 2>/dev/null || fail "cannot make $GATE_STATE"
fi

[ -z "$GATE_KEYS" ] || { TOLVANE_KEYS=$GATE_KEYS; export TOLVANE_KEYS; }
[ -z "$GATE_LOCKOUT" ] || { TOLVANE_LOCKOUT=$GATE_LOCKOUT; export TOLVANE_LOCKOUT; }
[ -z "$GATE_STATE" ] || { TOLVANE_STATE_DIR=$GATE_STATE; export TOLVANE_STATE_DIR; }

TOLVANE_NODE=$node TOLVANE_COM1=stdio \
  TOLVANE_CONSOLE="$GATE_LOGS/gate-console-$user.log" \
  TOLVANE_LOG="$GATE_LOG" \
  "$GATE_PROGRAM" "$GATE_CONFIG"
status=$?
[ "$status" -ne 0 ] || exec "$PROTECTED_DOOR" "$@"
if [ "$status" -eq 2 ] && [ "$GATE_HANGUP" = yes ]; then
  session=$(ps -o sid= -p $$ 2>/dev/null | tr -d ' ')
  [ -z "$session" ] || kill -HUP "$session"
fi
exit "$status"
