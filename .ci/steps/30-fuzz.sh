#!/usr/bin/env bash
# Every fuzz target for 20 seconds on a copy of its seed corpus; any crash or
# broken rule fails CI. Needs clang and its runtime libraries (libFuzzer and
# the sanitizers), installed here when the machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v clang++ >/dev/null || need+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

bash fuzz/run.sh 20
