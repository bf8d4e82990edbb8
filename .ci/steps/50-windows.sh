#!/usr/bin/env bash
# CI step: the Windows build, cross-compiled with MinGW-w64 and tested under
# Wine (tests/windows/run.sh). Installs the cross compiler, Wine and the
# GoogleTest sources when a fresh Debian machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine64 wine)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

make test-windows CMAKE_FLAGS=-DTOLVANE_WERROR=ON
