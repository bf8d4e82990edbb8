#!/usr/bin/env bash
# The Windows build under Wine: the in-process unit tests (on the scripted
# platform) and the Win32 platform tests as .exe files, then the real
# tolvane.exe end to end with a pty as its COM1 (door_e2e.py). Wine comes
# from tools/deps.sh, which installs it when missing. Every Wine run is
# bounded by timeout, so a hang fails instead of blocking.
# Usage: tests/windows/run.sh [build directory, default build-win]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-win}

bash tools/deps.sh wine
for exe in tolvane.exe unit_tests.exe; do
  if [ ! -f "$build/$exe" ]; then
    echo "tests/windows/run.sh: $build/$exe is missing; run make windows first" >&2
    exit 1
  fi
done

# A prefix of its own, thrown away afterwards; no window, no Mono or Gecko
# installer, no Wine chatter on standard error.
prefix=$(mktemp -d /tmp/tolvane-wine-XXXXXX)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# Windows path of a file under the host's root, which Wine calls Z:.
winpath() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }

echo "== Wine prefix $prefix"
if ! timeout 300 wineboot --init >"$prefix/wineboot.log" 2>&1; then
  echo "tests/windows/run.sh: Wine cannot set up a prefix on this machine:" >&2
  tail -n 20 "$prefix/wineboot.log" >&2
  exit 1
fi
# COM1 is a symlink that the end-to-end harness points at a fresh pty for
# each test. Wine's mount manager rebuilds dosdevices/comN from the host's
# serial ports whenever it starts, unless the registry names the device.
com1=$prefix/com1-pty
timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$com1" /f >/dev/null 2>&1
timeout 60 wineserver -w
ln -sfn "$com1" "$prefix/dosdevices/com1"
# One server for every run below, so each program starts in a moment. It
# runs in the foreground of this script's session: as a daemon it leads a
# session of its own, and then the first pty it opens for COM1 becomes its
# controlling terminal, whose hang-ups it would get as SIGHUP.
wineserver -f -p >"$prefix/wineserver.log" 2>&1 &

status=0
echo "== unit tests (scripted platform)"
# From C:\, where the tests' temporary directories are made, so that a test
# that puts "C:" in front of one still names it.
timeout 600 wine cmd /c "cd /d C:\\ && $(winpath "$build/unit_tests.exe") --gtest_brief=1" ||
  status=1

if [ -f "$build/win32_tests.exe" ]; then
  echo "== Win32 platform tests"
  timeout 600 wine "$build/win32_tests.exe" --gtest_brief=1 || status=1
fi

echo "== end to end: tolvane.exe with a pty as COM1"
TOLVANE_WINE_COM1=$com1 timeout 900 python3 tests/windows/door_e2e.py "$build/tolvane.exe" ||
  status=1

if [ $status -ne 0 ]; then
  echo "tests/windows/run.sh: FAILED" >&2
else
  echo "tests/windows/run.sh: all passed"
fi
exit $status
