#!/usr/bin/env bash
# The door's folders form one stack, each including only folders below it:
# run, judge, caller, files, step, terminal, platform. The judge's files
# include nothing of the caller's line, the console, the screens, telnet or
# key decoding: of caller/ only the run's record and its outcome. The platform's
# implementations (platform/posix, platform/win32, platform/fake) stand
# beside the stack: chosen at link time, they may include the platform's
# headers and terminal/, and nothing in the stack includes them. Prints
# every include that breaks the rule (tests, which may drive the whole door,
# are exempt) and fails if any does.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
stack=(platform terminal step files caller judge run)
# What the judge's files may not include, for what the line's process does.
judge_refused='^(caller/(endings|password_entry|screens)|platform/(console|line_choice|serial_device|speaker)|terminal/(key_decoder|telnet_line|line_name|line_protocol|receive_queue|screen_printer|cp437|console_target)|step/serial)\.h$'
implementations=(platform/posix platform/win32 platform/fake)
rank() {
  local i
  for i in "${!stack[@]}"; do [ "${stack[$i]}" = "$1" ] && echo "$i"; done
  return 0
}
is_implementation() {
  local i
  for i in "${implementations[@]}"; do [ "$i" = "$1" ] && return 0; done
  return 1
}
bad=0
shopt -s nullglob
for file in src/*/*.cc src/*/*.h src/platform/*/*.cc src/platform/*/*.h; do
  case "$file" in *_test.cc | *test_support.h) continue ;; esac
  folder=${file#src/}; folder=${folder%/*}
  while read -r included; do
    if is_implementation "$included"; then
      if [ "$included" != "$folder" ]; then
        echo "$file includes $included/, a platform implementation"
        bad=1
      fi
      continue
    fi
    top=${included%%/*}
    theirs=$(rank "$top")
    [ -n "$theirs" ] || continue
    if is_implementation "$folder"; then
      if [ "$top" != platform ] && [ "$top" != terminal ]; then
        echo "$file includes $included/: an implementation includes only platform/ and terminal/"
        bad=1
      fi
    elif [ "$theirs" -gt "$(rank "$folder")" ]; then
      echo "$file includes $included/, which stands above $folder/"
      bad=1
    fi
  done < <(sed -n 's|^#include "\([a-z0-9/]*\)/[^/]*".*|\1|p' "$file")
  if [ "$folder" = judge ]; then
    while read -r header; do
      if [[ "$header" =~ $judge_refused ]]; then
        echo "$file includes $header: the judge has no part in the line's work"
        bad=1
      fi
    done < <(sed -n 's|^#include "\([a-z0-9_/]*\.h\)".*|\1|p' "$file")
  fi
done
exit $bad
