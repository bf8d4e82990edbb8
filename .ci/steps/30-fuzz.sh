#!/usr/bin/env bash
# Every fuzz target for 20 seconds on a copy of its seed corpus; any crash or
# broken rule fails CI. fuzz/run.sh installs clang and its runtime libraries
# (libFuzzer and the sanitizers) when the machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash fuzz/run.sh 20
