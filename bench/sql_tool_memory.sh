#!/usr/bin/env bash
# Peak memory of sql-tool printing a table of wide rows (30,000 rows of 16 KB,
# 469 MiB of text by default) against the sqlite3 tool printing the same rows,
# in interleaved rounds (bench/lib.sh). sql-tool prints each block of rows as
# it is fetched, so its memory stays flat whatever the rows add up to (it held
# the whole result, twice, before: 947 MB for these rows). Then one value of
# 200 MB (its text held once: 1.37 GB before).
#   bench/sql_tool_memory.sh [rows] [kib-per-row] [runs] [mib-of-one-value]
#   (defaults 30000, 16, 3 and 200; needs build/bin/sql-tool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-30000} kib=${2:-16} runs=${3:-3} one=${4:-200}
tool="$root/build/bin/sql-tool"
source "$root/bench/lib.sh"
bench_need "$tool" sqlite3
bench_work sqlmemory
db="$work/wide.db"
sqlite3 "$db" "CREATE TABLE t(id INTEGER, body TEXT);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO t SELECT i, printf('%.*c', $kib * 1024, 'x') FROM n;"

for ((r = 0; r < runs; r++)); do
  bench_quiet ours "$tool" --connect "DRIVER=SQLite3;Database=$db" --timeout 0 --query "SELECT * FROM t"
  bench_quiet sqlite3 sqlite3 -separator $'\t' "$db" "SELECT * FROM t"
done
printf 'rows: %d of %d KiB (%d MiB of text)\n' "$rows" "$kib" "$((rows * kib / 1024))"
printf 'sql-tool (ODBC, rows printed as fetched): %.3f s, %s MiB\n' "${wall[ours]}" "$(bench_mib ours)"
printf 'sqlite3: %.3f s, %s MiB\n' "${wall[sqlite3]}" "$(bench_mib sqlite3)"
printf 'ratio ours/peer: %s\n' "$(bench_ratio ours sqlite3)"

bench_reset
value="SELECT printf('%.*c', $one * 1048576, 'x') AS v"
for ((r = 0; r < runs; r++)); do
  bench_quiet ours "$tool" --connect "DRIVER=SQLite3;Database=$db" --timeout 0 --query "$value"
  bench_quiet sqlite3 sqlite3 "$db" "$value"
done
printf 'one value of %d MiB: sql-tool %.3f s, %s MiB; sqlite3 %.3f s, %s MiB; ratio ours/peer: %s\n' "$one" \
  "${wall[ours]}" "$(bench_mib ours)" "${wall[sqlite3]}" "$(bench_mib sqlite3)" "$(bench_ratio ours sqlite3)"
