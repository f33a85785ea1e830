#!/usr/bin/env bash
# Seeds of the layout fuzz target: examples/orders.json, a layout of text in
# several scripts (scripts.json, beside this file) and the layouts the
# report tests write; and the SQLite file their datasets read (the sales
# table of the run tests, the orders table of the README):
#   seeds.sh OUT_DIR DATABASE
set -euo pipefail
out=$1 db=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "$out"
cp "$root/examples/orders.json" "$out/orders"
cp "$here/scripts.json" "$out/scripts"
/usr/bin/python3 "$root/tests/fuzz_seeds.py" "$out" layout '"class": *"TBandReport"' "$root"/report/*/tests/*.cpp \
  >/dev/null
rm -f "$db"
/usr/bin/python3 "$root/report/engine/tests/make_sales_db.py" "$db" 5
/usr/bin/python3 - "$db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table orders(id integer primary key, customer text, total real)")
db.executemany("insert into orders(customer, total) values (?, ?)", [("Ana", 12.5), ("Bruno", 7)])
db.commit()
PY
