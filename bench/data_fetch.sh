#!/usr/bin/env bash
# Times reading every row of a SQLite table through platform/data (sql-tool,
# over the SQLite ODBC driver) against the sqlite3 tool printing the same rows,
# in interleaved rounds (bench/lib.sh); prints the median wall time and peak
# memory of each and ours/peer. Then the same for one large value: texts of
# 1, 4 and 16 MiB and a blob of 8 MiB (sqlite3 printing it in hex, as
# sql-tool does).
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

sqlite3 "$db" "CREATE TABLE big(name TEXT, v);
INSERT INTO big VALUES ('text 1 MiB', replace(hex(zeroblob(524288)), '0', 'x')),
  ('text 4 MiB', replace(hex(zeroblob(2097152)), '0', 'x')),
  ('text 16 MiB', replace(hex(zeroblob(8388608)), '0', 'x')),
  ('blob 8 MiB', randomblob(8388608));"
for value in 'text 1 MiB' 'text 4 MiB' 'text 16 MiB' 'blob 8 MiB'; do
  bench_reset
  peer="SELECT v FROM big WHERE name = '$value'"
  [[ $value == blob* ]] && peer="SELECT hex(v) FROM big WHERE name = '$value'"
  for ((r = 0; r < runs; r++)); do
    bench_quiet ours "$tool" --connect "DRIVER=SQLite3;Database=$db" --timeout 0 \
      --query "SELECT v FROM big WHERE name = '$value'"
    bench_quiet sqlite3 sqlite3 "$db" "$peer"
  done
  printf '%s: sql-tool %.3f s, %s MiB; sqlite3 %.3f s, %s MiB; ratio ours/peer: %s\n' "$value" "${wall[ours]}" \
    "$(bench_mib ours)" "${wall[sqlite3]}" "$(bench_mib sqlite3)" "$(bench_ratio ours sqlite3)"
done
