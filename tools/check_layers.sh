#!/usr/bin/env bash
# The door's folders form one stack, each including only folders below it:
# run, caller, files, step, platform. Prints every include that reaches up
# (tests, which may drive the whole door, are exempt) and fails if any does.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
stack=(platform step files caller run)
rank() {
  local i
  for i in "${!stack[@]}"; do [ "${stack[$i]}" = "$1" ] && echo "$i"; done
  return 0
}
bad=0
for file in src/*/*.cc src/*/*.h; do
  case "$file" in *_test.cc | *test_support.h) continue ;; esac
  folder=${file#src/}; folder=${folder%%/*}
  mine=$(rank "$folder")
  while read -r included; do
    theirs=$(rank "$included")
    if [ -n "$theirs" ] && [ "$theirs" -gt "$mine" ]; then
      echo "$file includes $included/, which stands above $folder/"
      bad=1
    fi
  done < <(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$file")
done
exit $bad
