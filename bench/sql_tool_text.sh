#!/usr/bin/env bash
# Times sql-tool printing rows of text against the sqlite3 tool printing the
# same rows, in interleaved rounds (bench/lib.sh), on two shapes:
#  - computed: a recursive query's rows, a number and a text without a
#    declared type ('name ' || i), made as they are read;
#  - table: a table's INTEGER and TEXT columns.
# For each shape and each row count it prints the median wall time and peak
# memory of both and the ratio ours/peer; the peak memory of sql-tool should
# not grow with the rows (they are printed a block at a time).
#   bench/sql_tool_text.sh [rows ...] [--runs N]   (default rows 300000 2000000, 3 runs;
#                                                   needs build/bin/sql-tool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
counts=()
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) counts+=("$1"); shift ;;
  esac
done
((${#counts[@]})) || counts=(300000 2000000)
tool="$root/build/bin/sql-tool"
source "$root/bench/lib.sh"
bench_need "$tool" sqlite3
bench_work sqltext
db="$work/text.db"

for rows in "${counts[@]}"; do
  rm -f "$db"
  sqlite3 "$db" "CREATE TABLE t(i INTEGER, s TEXT);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $rows)
INSERT INTO t SELECT i, 'name ' || i FROM r;"
  computed="WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < $rows) SELECT i, 'name ' || i AS s FROM r"
  for shape in computed table; do
    query=$computed
    [[ $shape == table ]] && query="SELECT i, s FROM t"
    bench_reset
    for ((r = 0; r < runs; r++)); do
      bench_quiet ours "$tool" --connect "DRIVER=SQLite3;Database=$db" --timeout 0 --query "$query"
      bench_quiet sqlite3 sqlite3 -separator $'\t' "$db" "$query"
    done
    printf '%s, %d rows: sql-tool %.3f s, %s MiB; sqlite3 %.3f s, %s MiB; ratio ours/peer: %s\n' "$shape" "$rows" \
      "${wall[ours]}" "$(bench_mib ours)" "${wall[sqlite3]}" "$(bench_mib sqlite3)" "$(bench_ratio ours sqlite3)"
  done
done
