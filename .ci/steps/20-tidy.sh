#!/usr/bin/env bash
# CI step: clang-tidy's bug and performance checks (.clang-tidy), the few
# that stand for real faults as errors, and the spelling check.
set -euo pipefail
cd "$(dirname "$0")/../.."

make tidy
make spelling
