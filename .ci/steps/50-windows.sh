#!/usr/bin/env bash
# CI step: the Windows build, cross-compiled with MinGW-w64 and tested under
# Wine (tests/windows/run.sh). make installs the cross compiler and the
# GoogleTest sources, tests/windows/run.sh Wine, when the machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/../.."

make test-windows CMAKE_FLAGS=-DTOLVANE_WERROR=ON
