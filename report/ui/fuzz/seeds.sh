#!/usr/bin/env bash
# Seeds of the layout text editor's fuzz target: the example layout with the
# changes the builder writes (a report variable added, changed and removed,
# a title replaced, a list of lines set), in the layout's own text and on one
# line (LayoutEditFuzzMain.cpp):
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
layout=$root/examples/orders.json
/usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))' "$layout" >"$out/.one-line"
n=0
while IFS= read -r change; do
  for text in "$layout" "$out/.one-line"; do
    n=$((n + 1))
    { printf '%s\n' "$change"; cat "$text"; } >"$out/edit-$n"
  done
done <<'CHANGES'
properties/Functions {"LIMITE": "100", "TAXA": "0.3"}
properties/Functions/LIMITE "250"
properties/Functions/LIMITE -
properties/ReportTitle "Pedidos por cliente"
properties/Page/Values ["100", "2100", "100", "2970", "100", "100", "0"]
properties/Page/Columns 2
children/#0/properties/Size/Values/#0 "150"
properties/Strings ["linha 1", "linha 2", "linha 3"]
children/#0/children/#0/properties/Font {"Name": "Arial", "Style": []}
 {"class": "TBandReport", "name": "Vazio", "properties": {}}
CHANGES
rm -f "$out/.one-line"
