#!/usr/bin/env bash
# Seeds of the connection fuzz target: the connection strings of the data,
# report and backup job tests (ODBC strings, SQL Server strings, quoted
# values), and connections through a file data source (f.dsn, after a byte
# 0x1D) and a data source of odbc.ini (after a second one).
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
/usr/bin/python3 "$root/tests/fuzz_seeds.py" "$out" connect '(?i)(driver|dsn|provider|data source|database)\s*=' \
  "$root"/platform/data/tests/*.cpp "$root/app/backup/tests/BackupJobTest.cpp" >/dev/null
gs=$'\x1d'
seed() { printf '%s' "$2" >"$out/connect-sources-$1"; }
seed 1 "FILEDSN=f.dsn${gs}[ODBC]
DRIVER=SQLite3
Database=a.db
NoCreat=1
"
seed 2 "DSN=Shop${gs}${gs}[Shop]
Driver=FreeTDS
Server=127.0.0.1
Port=1433
UID=sa
PWD=p{é}
"
seed 3 "FILEDSN=f.dsn;UID=ü${gs}[ODBC]
DSN=Shop
Description=xĻDRIVERĽRecorderĻDMEnvAttrĽx
${gs}[Shop]
Driver=Recorder Wide
Database=Łódź
"
seed 4 "DRIVER=FreeTDS;Server=127.0.0.1;Port=9;Description=xĻDRIVERĽSQLite3ĻDatabaseĽ:memory:ĻTracefileĽ../t"
seed 5 "DRIVER=Recorder;Database={a;b};UID=\"q\";PWD={ ü }"
