#!/usr/bin/env bash
# The door's folders form one stack of wings, each including only wings
# below it: base, platform, line, console, events, step, files, caller, run,
# and the shipped programs on top. A wing's platform halves (its posix/ and
# win32/ folders) stand beside the stack: nothing in a wing's own folder
# includes them; a half may include the wings at or below its own and the
# same platform's halves of those wings. The fake/ folders together are the
# scripted machine the in-process tests run on: they may include any wing
# and each other. The programs link the pieces they need by hand and may
# include a platform half too. Prints every include that breaks the rule
# (tests, which may drive the whole door, are exempt) and fails if any does.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
stack=(base platform line console events step files caller run programs)
halves=(posix win32 fake)
rank() {
  local i
  for i in "${!stack[@]}"; do [ "${stack[$i]}" = "$1" ] && echo "$i"; done
  return 0
}
is_half() {
  local h
  for h in "${halves[@]}"; do [ "$h" = "$1" ] && return 0; done
  return 1
}
bad=0
shopt -s nullglob
for file in src/*/*.cc src/*/*.h src/*/*/*.cc src/*/*/*.h; do
  case "$file" in *_test.cc | *test_support.h | *_gen.cc) continue ;; esac
  folder=${file#src/}
  folder=${folder%/*}
  wing=${folder%%/*}
  half=""
  [ "$folder" != "$wing" ] && half=${folder#*/}
  mine=$(rank "$wing")
  if [ -z "$mine" ]; then
    echo "$file lies in src/$wing/, which is no wing of the stack"
    bad=1
    continue
  fi
  while read -r included; do
    theirWing=${included%%/*}
    theirs=$(rank "$theirWing")
    [ -n "$theirs" ] || continue
    theirHalf=""
    [ "$included" != "$theirWing" ] && theirHalf=${included#*/}
    if [ "$half" = fake ]; then
      continue
    fi
    if [ "$theirs" -gt "$mine" ]; then
      echo "$file includes $included/, which stands above $wing/"
      bad=1
    elif [ -n "$theirHalf" ] && [ "$wing" != programs ]; then
      if [ -z "$half" ]; then
        echo "$file includes $included/, a platform half, from the stack"
        bad=1
      elif [ "$theirHalf" != "$half" ]; then
        echo "$file includes $included/, another platform's half"
        bad=1
      fi
    fi
  done < <(sed -n 's|^#include "\([a-z0-9/]*\)/[^/]*".*|\1|p' "$file")
done
exit $bad
