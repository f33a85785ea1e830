#!/usr/bin/env bash
# Seeds of the layout fuzz target: examples/orders.json, a layout of text in
# several scripts (scripts.json) and the layouts of layouts/ (every band and
# control class: each band type, groups, sub-details within sub-details,
# chains of child bands, columns, long and broken texts, every dataset
# class), all beside this file; and the SQLite file their datasets read (the
# sales table of the run tests, the orders table of the README), with rows
# enough to fill several pages, columns and groups (60 sales, 12 orders of
# four customers, whose sub-details take 90 of the sales):
#   seeds.sh OUT_DIR DATABASE [REPORT-TOOL]
# A seed that is no JSON fails the script, naming it: it would reach the
# parser only, never the bands; so does, given report-tool, a seed that
# report-tool does not run over the database.
set -euo pipefail
out=$1 db=$2 tool=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "$out"
cp "$root/examples/orders.json" "$out/orders"
cp "$here/scripts.json" "$out/scripts"
for layout in "$here"/layouts/*.json; do
  cp "$layout" "$out/$(basename "$layout" .json)"
done
rm -f "$db"
/usr/bin/python3 "$root/report/engine/tests/make_sales_db.py" "$db" 60
/usr/bin/python3 - "$db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table orders(id integer primary key, customer text, total real)")
customers = ["Ana", "Bruno", "Carla", "Davi"]
db.executemany("insert into orders(customer, total) values (?, ?)",
               [(customers[i % 4], 12.5 + 7 * i) for i in range(12)])
db.commit()
PY
/usr/bin/python3 - "$out" <<'PY'
import json, os, sys
bad = 0
for name in sorted(os.listdir(sys.argv[1])):
    try:
        with open(os.path.join(sys.argv[1], name), encoding='utf-8') as f:
            json.load(f)
    except ValueError as e:
        print('seeds.sh: seed %s is no JSON: %s' % (name, e), file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
PY
if [[ -n $tool ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for seed in "$out"/*; do
    if ! QT_QPA_PLATFORM=offscreen "$tool" run "$seed" --db "$db" --brp "$work/out.brp" >/dev/null 2>"$work/err"; then
      echo "seeds.sh: seed $(basename "$seed") does not run: $(cat "$work/err")" >&2
      exit 1
    fi
  done
fi
