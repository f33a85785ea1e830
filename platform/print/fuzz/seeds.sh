#!/usr/bin/env bash
# Seeds of the PDF fuzz target: recorded pages (EMF) that report-tool
# extracts from page streams: synthetic pages (text, lines, shapes and a
# picture), and runs of the layout of text in several scripts
# (report/engine/fuzz/scripts.json) and of the layout of every band
# (layouts/bands.json there) over the layout fuzz target's database.
#   seeds.sh OUT_DIR REPORT-TOOL DATABASE
set -euo pipefail
out=$1 tool=$2 db=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
"$tool" run "$root/report/engine/fuzz/scripts.json" --db "$db" --brp "$work/scripts.brp" >/dev/null
"$tool" run "$root/report/engine/fuzz/layouts/bands.json" --db "$db" --brp "$work/bands.brp" >/dev/null
"$tool" pages synth --pages 2 "$work/synth.brp" 2>/dev/null
"$tool" pages extract "$work/scripts.brp" 1 "$work/scripts.emf"
"$tool" pages extract "$work/bands.brp" 1 "$work/bands.emf"
"$tool" pages extract "$work/synth.brp" 1 "$work/synth-1.emf"
"$tool" pages extract "$work/synth.brp" 2 "$work/synth-2.emf"
for page in scripts bands synth-1 synth-2; do
  # 96 dpi, 600 dpi, placed, and drawn twice (PdfFuzzMain.cpp)
  for how in 00 01 02 05; do
    { printf "\\x$how"; cat "$work/$page.emf"; } >"$out/$page-$how"
  done
done
