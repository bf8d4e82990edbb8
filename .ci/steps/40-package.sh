#!/usr/bin/env bash
# The Debian package: build it, check that it holds the programs, the manual
# pages and the example gate, install it, run the installed door once, and
# remove it again without leaving anything behind. Runs as root.
set -euo pipefail
cd "$(dirname "$0")/../.."

# dpkg-shlibdeps (dpkg-dev) and file let CPack read the dependencies off the
# programs instead of using its stated list.
need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

rm -f build/tolvane_*.deb
make package
debs=(build/tolvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one tolvane .deb in build/"; exit 1; }
deb=${debs[0]}
echo "package: $deb"
dpkg-deb --info "$deb"

contents=$(dpkg -c "$deb" | awk '{print $NF}')
missing=0
for path in \
  ./usr/bin/tolvane \
  ./usr/bin/tolvane-call \
  ./usr/share/man/man1/tolvane.1 \
  ./usr/share/man/man1/tolvane-call.1 \
  ./usr/share/man/man5/tolvane.cfg.5 \
  ./usr/share/doc/tolvane/sysop-guide.md \
  ./usr/share/tolvane/examples/TOLVANE.CFG \
  ./usr/share/tolvane/examples/TOLVANE-REMOTE.CFG \
  ./usr/share/tolvane/examples/SFDOORS.DAT \
  ./usr/share/tolvane/examples/SFDOORS-REMOTE.DAT \
  ./usr/share/tolvane/examples/PROMPT1.TXT \
  ./usr/share/tolvane/examples/PROMPT2.ANS \
  ./usr/share/tolvane/examples/PROMPT3.RIP \
  ./usr/share/tolvane/examples/ACCESS1.TXT \
  ./usr/share/tolvane/examples/ACCESS2.ANS \
  ./usr/share/tolvane/examples/ACCESS3.RIP; do
  if ! grep -qxF "$path" <<<"$contents"; then
    echo "missing from the package: $path"
    missing=1
  fi
done
[ $missing -eq 0 ]

dpkg -i "$deb"
[ "$(dpkg-query -W -f='${Status}' tolvane)" = "install ok installed" ]

# The installed door on the installed examples: a missing configuration is
# reported with the usage text, and the run still exits with status 0.
out=$(mktemp -d)
(cd /usr/share/tolvane/examples && /usr/bin/tolvane NO-SUCH.CFG </dev/null >"$out/console" 2>&1)
grep -q "Configuration file:  NO-SUCH.CFG not found." "$out/console"
grep -q "Exiting on error 1 " "$out/console"
rm -rf "$out"

dpkg -r tolvane
status=$(dpkg-query -W -f='${Status}' tolvane 2>/dev/null || true)
case "$status" in
  "" | "unknown ok not-installed" | "deinstall ok not-installed") ;;
  *) echo "tolvane not removed cleanly: $status"; exit 1 ;;
esac
for path in /usr/bin/tolvane /usr/bin/tolvane-call /usr/share/tolvane /usr/share/doc/tolvane \
  /usr/share/man/man1/tolvane.1 /usr/share/man/man5/tolvane.cfg.5; do
  if [ -e "$path" ]; then
    echo "left behind after removal: $path"
    exit 1
  fi
done
echo "package installs and removes cleanly"
