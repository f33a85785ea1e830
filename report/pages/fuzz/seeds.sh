#!/usr/bin/env bash
# Seeds of the page stream fuzz target: streams that report-tool makes
# (plain, coded, without pages) in both ways of reading (BrpFuzzMain.cpp):
#   seeds.sh OUT_DIR REPORT-TOOL
set -euo pipefail
out=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
"$tool" pages synth --pages 1 "$work/plain.brp" 2>/dev/null
"$tool" pages synth --pages 2 --compress "$work/coded.brp" 2>/dev/null
"$tool" pages synth --pages 0 "$work/empty.brp" 2>/dev/null
for f in plain coded empty; do
  { printf '\001'; cat "$work/$f.brp"; } >"$out/$f-file"
  { printf '\000'; cat "$work/$f.brp"; } >"$out/$f-memory"
done
