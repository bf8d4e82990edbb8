#!/usr/bin/env bash
# make bench: builds the door and the benchmark drivers optimised and
# hardened like what is installed (in build-bench, never part of make test), and
# prints one row a figure: the door's value, the baseline's value measured in
# the same run, their ratio (door / baseline), the target, and whether the
# door meets it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh build test bench

jobs=$(nproc 2>/dev/null || echo 2)
# The build type of what is installed and packaged (-O2), so that the
# figures are those of the door a sysop runs.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" --target bench_door bench_nodes bench_reader >/dev/null

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
echo "measuring (about two minutes; the machine should be otherwise quiet)..." >&2
./build-bench/bench_door idle echo throughput startup >>"$rows"

# Google Benchmark's CSV: name, ..., bytes_per_second in the sixth column.
# Each reader figure is set against plain read() of its own file.
./build-bench/bench_reader --benchmark_format=csv 2>/dev/null | awk -F, '
  NR > 1 { gsub(/"/, "", $1); mbs[$1] = $6 / 1e6 }
  function show(label, door, base) {
    printf "%s\t%.0f\t%.0f\t%.2f\t(no target)\t-\n", label, mbs[door], mbs[base], mbs[door] / mbs[base]
  }
  END {
    show("5a. readLine over display-file lines (MB/s)", "BM_ReadLine", "BM_Read512Screen")
    show("5b. readIntegerField over number lines (MB/s)", "BM_ReadIntegerField", "BM_Read512Numbers")
    show("5c. readLongField over number lines (MB/s)", "BM_ReadLongField", "BM_Read512Numbers")
    show("5d. readStringField over string fields (MB/s)", "BM_ReadStringField", "BM_Read512Strings")
  }' >>"$rows"

./build-bench/bench_door rss hash >>"$rows"

# Many nodes and many hashes at once, on two processors. The memory figures
# read the gates' smaps_rollup, which only root may (the door is not
# dumpable); the driver says so and leaves them out otherwise.
./build-bench/bench_nodes nodes hashes >>"$rows"

{
  printf 'Figure\tDoor\tBaseline\tRatio\tTarget\tResult\n'
  cat "$rows"
} | column -t -s "$(printf '\t')"
