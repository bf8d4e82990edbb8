#!/usr/bin/env bash
# The sysop's documents hold to the programs: every variable they read, every
# manual page and every message the guide quotes (tools/check_docs.py, which
# reads the lists off the source), and the check itself finds what it should.
set -euo pipefail
cd "$(dirname "$0")/../.."

python3 tools/check_docs_test.py
python3 tools/check_docs.py
