#!/usr/bin/env bash
# Times reading every row of a SQLite table through platform/data (sql-tool,
# over the SQLite ODBC driver) against the sqlite3 tool printing the same rows,
# in interleaved rounds (bench/lib.sh); prints the median wall time and peak
# memory of each and ours/peer.
#   bench/data_fetch.sh [rows] [runs]     (defaults 200000 and 3; needs build/bin/sql-tool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-200000} runs=${2:-3}
tool="$root/build/bin/sql-tool"
source "$root/bench/lib.sh"
bench_need "$tool" sqlite3
bench_work datafetch
db="$work/bench.db"
sqlite3 "$db" "CREATE TABLE t(id INTEGER, price REAL, name TEXT, note TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO t SELECT i, i * 1.25, 'Cliente número ' || i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'obs ' || (i % 100) END FROM n;"

for ((r = 0; r < runs; r++)); do
  bench_quiet ours "$tool" --connect "DRIVER=SQLite3;Database=$db" --timeout 0 --query "SELECT * FROM t"
  bench_quiet sqlite3 sqlite3 -separator $'\t' "$db" "SELECT * FROM t"
done
printf 'rows: %d\n' "$rows"
printf 'sql-tool (ODBC, rows printed as fetched): %.3f s, %s MiB\n' "${wall[ours]}" "$(bench_mib ours)"
printf 'sqlite3: %.3f s, %s MiB\n' "${wall[sqlite3]}" "$(bench_mib sqlite3)"
printf 'ratio ours/peer: %s\n' "$(bench_ratio ours sqlite3)"
