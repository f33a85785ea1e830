#!/usr/bin/env bash
# Seeds of the connection string fuzz target: the connection strings of the
# data and backup job tests (ODBC strings, SQL Server strings, quoted values).
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
/usr/bin/python3 "$root/tests/fuzz_seeds.py" "$out" connect '(?i)(driver|dsn|provider|data source|database)\s*=' \
  "$root"/platform/data/tests/*.cpp "$root/app/backup/tests/BackupJobTest.cpp" >/dev/null
