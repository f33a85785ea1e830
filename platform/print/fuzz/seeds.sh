#!/usr/bin/env bash
# Seeds of the PDF fuzz target: recorded pages (EMF) that report-tool
# extracts from page streams: synthetic pages, and a run of the layout of
# text in several scripts (report/engine/fuzz/scripts.json) over the
# layout fuzz target's database. The Devanagari and Tamil lines are left out
# of that page while the PDF writer cannot draw them; add them back then.
#   seeds.sh OUT_DIR REPORT-TOOL DATABASE
set -euo pipefail
out=$1 tool=$2 db=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
/usr/bin/python3 - "$root/report/engine/fuzz/scripts.json" "$work/scripts.json" <<'PY'
import json, sys
layout = json.load(open(sys.argv[1], encoding="utf-8"))
left_out = {"Devanagari", "Tamil"}
for band in layout["children"]:
    if "children" not in band:
        continue
    band["children"] = [c for c in band.get("children", []) if c["name"] not in left_out]
    for c in band["children"]:
        if "Expression" in c["properties"]:
            c["properties"]["Expression"] = c["properties"]["Expression"].replace(" + ' क्षत्रिय'", "")
json.dump(layout, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
"$tool" run "$work/scripts.json" --db "$db" --brp "$work/scripts.brp" >/dev/null
"$tool" pages synth --pages 2 "$work/synth.brp" 2>/dev/null
"$tool" pages extract "$work/scripts.brp" 1 "$work/scripts.emf"
"$tool" pages extract "$work/synth.brp" 1 "$work/synth-1.emf"
"$tool" pages extract "$work/synth.brp" 2 "$work/synth-2.emf"
for page in scripts synth-1 synth-2; do
  # 96 dpi, 600 dpi, placed, and drawn twice (PdfFuzzMain.cpp)
  for how in 00 01 02 05; do
    { printf "\\x$how"; cat "$work/$page.emf"; } >"$out/$page-$how"
  done
done
