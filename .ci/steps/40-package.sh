#!/usr/bin/env bash
# The Debian package: build it from the optimised, hardened tree, hold it to
# lintian (no error, no warning), check that it holds the programs, the
# manual pages, the documents and the example gate, install it, check the
# installed programs with hardening-check, run the installed door once, and
# remove and purge it again without leaving anything behind. Runs as root.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/deps.sh build test package package-check

rm -f build-release/tolvane_*.deb
make package
debs=(build-release/tolvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "expected one tolvane .deb in build-release/"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
# The program's own version; a package built from a tree that is not the
# release's tag carries it with +git<date>.<time>.<commit> behind, newer
# with every build, so that installing it replaces an older build.
upstream=${version%%+git*}
if [ "$version" != "$upstream" ]; then
  [[ $version =~ ^$upstream\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7}(\.dirty)?$ ]] ||
    { echo "a build's version is not $upstream+git<date>.<time>.<commit>: $version"; exit 1; }
  dpkg --compare-versions "$version" gt "$upstream"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/tolvane/changelog.gz | gzip -dc |
    sed -n 1p | grep -qF "tolvane ($version) " ||
    { echo "the changelog does not open with an entry for $version"; exit 1; }
fi
echo "package: $deb"
dpkg-deb --info "$deb"

echo "== lintian"
lintian --fail-on error,warning "$deb"

contents=$(dpkg -c "$deb" | awk '{print $NF}')
missing=0
for path in \
  ./usr/bin/tolvane \
  ./usr/bin/tolvane-call \
  ./usr/bin/tolvane-passwd \
  ./usr/share/man/man1/tolvane.1.gz \
  ./usr/share/man/man1/tolvane-call.1.gz \
  ./usr/share/man/man1/tolvane-passwd.1.gz \
  ./usr/share/man/man5/tolvane.cfg.5.gz \
  ./usr/share/man/man5/tolvane-keys.5.gz \
  ./usr/share/doc/tolvane/copyright \
  ./usr/share/doc/tolvane/changelog.gz \
  ./usr/share/doc/tolvane/README.md \
  ./usr/share/doc/tolvane/sysop-guide.md \
  ./usr/share/doc/tolvane/examples/TOLVANE.CFG \
  ./usr/share/doc/tolvane/examples/TOLVANE-REMOTE.CFG \
  ./usr/share/doc/tolvane/examples/SFDOORS.DAT \
  ./usr/share/doc/tolvane/examples/SFDOORS-REMOTE.DAT \
  ./usr/share/doc/tolvane/examples/PROMPT1.TXT \
  ./usr/share/doc/tolvane/examples/PROMPT2.ANS \
  ./usr/share/doc/tolvane/examples/PROMPT3.RIP \
  ./usr/share/doc/tolvane/examples/ACCESS1.TXT \
  ./usr/share/doc/tolvane/examples/ACCESS2.ANS \
  ./usr/share/doc/tolvane/examples/ACCESS3.RIP \
  ./usr/share/doc/tolvane/examples/hosts/synchronet-sfdoors.sh \
  ./usr/share/doc/tolvane/examples/hosts/synchronet-door32.sh \
  ./usr/share/doc/tolvane/examples/hosts/enigma-stdio.sh \
  ./usr/share/doc/tolvane/examples/hosts/enigma-socket.sh \
  ./usr/share/doc/tolvane/examples/hosts/wwiv.sh \
  ./usr/share/doc/tolvane/examples/hosts/magicka-stdio.sh \
  ./usr/share/doc/tolvane/examples/hosts/magicka-socket.sh \
  ./usr/share/doc/tolvane/examples/hosts/mystic.sh \
  ./usr/share/doc/tolvane/examples/hosts/mbse.sh; do
  if ! grep -qxF "$path" <<<"$contents"; then
    echo "missing from the package: $path"
    missing=1
  fi
done
[ $missing -eq 0 ]

# Every unit compiled for the three programs carries the hardening flags, as
# the compiler recorded them in the debugging information of the unstripped
# build. This also covers what hardening-check can only guess at: a program
# without large stack frames has no stack-clash probes to find.
echo "== compile flags"
flags=(-O2 -fPIE -fstack-protector-strong -fstack-clash-protection)
case "$(dpkg --print-architecture)" in amd64 | i386) flags+=(-fcf-protection) ;; esac
for program in build-release/tolvane build-release/tolvane-call build-release/tolvane-passwd; do
  producers=$(readelf --debug-dump=info "$program" | grep DW_AT_producer || true)
  [ -n "$producers" ] || { echo "$program: no debugging information"; exit 1; }
  for flag in "${flags[@]}"; do
    if grep -v -e "$flag" <<<"$producers" | grep -q .; then
      echo "$program: a unit compiled without $flag:"
      grep -v -e "$flag" <<<"$producers" | head -n 3
      exit 1
    fi
  done
  echo "$program: $(wc -l <<<"$producers") units, every one hardened"
done
# The compiler records no preprocessor flags there; the compile lines do.
unfortified=$(grep '"command"' build-release/compile_commands.json | grep -v -e -D_FORTIFY_SOURCE=2 || true)
if [ -n "$unfortified" ]; then
  echo "compiled without -D_FORTIFY_SOURCE=2:"
  head -n 3 <<<"$unfortified"
  exit 1
fi

dpkg -i "$deb"
[ "$(dpkg-query -W -f='${Status}' tolvane)" = "install ok installed" ]

# The linker marks a program for control-flow protection only when every
# object in it is marked, the C library's start files included. Where this
# release's are not, no program linked here can be, and that one test of
# hardening-check is left out (the compile flags above show it is built in).
echo "== hardening-check"
skip=()
if ! readelf -n "$(g++ -print-file-name=Scrt1.o)" | grep -q "x86 feature: IBT, SHSTK"; then
  echo "(the C library's start files carry no control-flow marking: that test is left out)"
  skip+=(--nocfprotection)
fi
# Fortification shows in a program only as calls to the checked __*_chk
# variants, which the compiler makes where it knows a buffer's size but not
# the length asked for. A program without such a call has nothing to show,
# and hardening-check then finds "only unprotected functions". That one
# finding is taken when everything else passes, since the compile lines
# above are fortified.
for program in /usr/bin/tolvane /usr/bin/tolvane-call /usr/bin/tolvane-passwd; do
  if ! hardening-check "${skip[@]}" "$program"; then
    hardening-check "${skip[@]}" --nofortify "$program" >/dev/null || exit 1
    echo "$program: no checked call to show; its compile lines are fortified"
  fi
done

# The installed door on the installed examples: the banner names the
# package's version, a missing configuration is reported with the usage
# text, and the run exits with status 4, a start-up error.
out=$(mktemp -d)
status=0
(cd /usr/share/doc/tolvane/examples && /usr/bin/tolvane NO-SUCH.CFG </dev/null >"$out/console" 2>&1) ||
  status=$?
[ "$status" -eq 4 ] || { echo "the installed door exited with $status, not 4"; exit 1; }
grep -qF "Tolvane version $upstream  password gate for BBS doors" "$out/console"
grep -q "Configuration file:  NO-SUCH.CFG not found." "$out/console"
grep -q "Exiting on error 1 " "$out/console"
rm -rf "$out"
# The installed tolvane-passwd makes a hash for line 4.
printf 'dragon\n' | /usr/bin/tolvane-passwd | grep -q '^\$argon2id\$v=19\$m=19456,t=2,p=1\$'

# A removal keeps the records of one-time codes taken (/var/lib/tolvane),
# so that a reinstalled gate takes no code twice; a purge takes them too.
[ -d /var/lib/tolvane ] || { echo "the package made no /var/lib/tolvane"; exit 1; }
[ "$(stat -c '%a %U' /var/lib/tolvane)" = "1777 root" ] ||
  { echo "/var/lib/tolvane is $(stat -c '%a %U' /var/lib/tolvane), not 1777 root"; exit 1; }
dpkg -r tolvane
status=$(dpkg-query -W -f='${Status}' tolvane 2>/dev/null || true)
case "$status" in
  "deinstall ok config-files" | "" | "unknown ok not-installed" | "deinstall ok not-installed") ;;
  *) echo "tolvane not removed cleanly: $status"; exit 1 ;;
esac
for path in /usr/bin/tolvane /usr/bin/tolvane-call /usr/bin/tolvane-passwd /usr/share/doc/tolvane \
  /usr/share/man/man1/tolvane.1.gz /usr/share/man/man1/tolvane-call.1.gz \
  /usr/share/man/man1/tolvane-passwd.1.gz \
  /usr/share/man/man5/tolvane.cfg.5.gz /usr/share/man/man5/tolvane-keys.5.gz; do
  if [ -e "$path" ]; then
    echo "left behind after removal: $path"
    exit 1
  fi
done
dpkg -P tolvane
status=$(dpkg-query -W -f='${Status}' tolvane 2>/dev/null || true)
case "$status" in
  "" | "unknown ok not-installed" | "deinstall ok not-installed" | "purge ok not-installed") ;;
  *) echo "tolvane not purged cleanly: $status"; exit 1 ;;
esac
[ ! -e /var/lib/tolvane ] || { echo "left behind after purging: /var/lib/tolvane"; exit 1; }
echo "package installs and removes cleanly"

# The Windows zip, where make package built one: named with the same
# version, and holding the program, the README, the example gate, the
# licence, and the licences and notices of the libraries linked in with the
# note on their sources. (The Debian package carries the licence in its
# copyright file alone, as Debian wants.)
zip=build-win-release/tolvane-$upstream-win64.zip
if [ -f "$zip" ]; then
  listing=$(cmake -E tar tf "$zip")
  for path in tolvane/tolvane.exe tolvane/tolvane-passwd.exe tolvane/README.md \
    tolvane/examples/TOLVANE.CFG \
    tolvane/examples/PROMPT2.ANS \
    tolvane/LICENSE tolvane/THIRD-PARTY.txt tolvane/licences/LGPL-2.1.txt \
    tolvane/licences/libgcrypt.txt tolvane/licences/libgpg-error.txt \
    tolvane/licences/mingw-w64.txt; do
    grep -qxF "$path" <<<"$listing" || { echo "missing from $zip: $path"; exit 1; }
  done
  echo "zip: $zip"
fi
