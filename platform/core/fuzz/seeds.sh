#!/usr/bin/env bash
# Seeds of the INI fuzz target: the INI texts of the INI and backup job
# tests.
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
/usr/bin/python3 "$root/tests/fuzz_seeds.py" "$out" ini '^\s*\[' "$root/platform/core/tests/IniFilesTest.cpp" \
  "$root/app/tests/BackupRunTest.cpp" >/dev/null
