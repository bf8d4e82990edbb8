#!/usr/bin/env bash
# Every tracked C++ source and header is as clang-format (.clang-format)
# writes it; `make format` puts a tree right.
set -euo pipefail
cd "$(dirname "$0")/../.."

make format-check
