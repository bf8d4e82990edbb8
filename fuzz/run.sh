#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs each one for
# the given number of seconds (default 60) on a scratch copy of its seed
# corpus, so the committed seeds never grow. Fails when any target finds a
# crash or a broken rule; the input that did it is kept in the scratch
# directory, whose path is printed. Installs clang and its runtimes first
# when they are missing (tools/deps.sh).
#   bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build test fuzz

seconds="${1:-60}"
shift || true
build=build-fuzz

scratch="$(mktemp -d /tmp/tolvane-fuzz-run-XXXXXX)"
if ! { cmake -S . -B "$build" -DTOLVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" --target fuzzers -j "$(nproc 2>/dev/null || echo 2)"; } \
    >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  echo "the fuzz targets did not build"
  exit 1
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" .cc)"); done
fi

# The targets' own files, in memory where there is some, gone however a run ends.
files="$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/tolvane-fuzz-files-XXXXXX")"
trap 'rm -rf "$files"' EXIT
export TOLVANE_FUZZ_SCRATCH="$files"

failed=()
for target in "${targets[@]}"; do
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/crashes"
  cp fuzz/corpus/"$target"/* "$work/corpus/"
  echo "== $target: $seconds s"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" \
      >"$work/log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "$work/log" || true
  else
    failed+=("$target")
    tail -n 40 "$work/log"
    echo "$target FAILED; its input is in $work/crashes/"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (logs and inputs in $scratch)"
  exit 1
fi
rm -rf "$scratch"
echo "every target ran clean"
