#!/usr/bin/env bash
# Peak memory of report-tool running layouts whose one expression is a
# megabyte long, by shape, against a layout whose expression is one text of
# the same size, in interleaved rounds (bench/lib.sh): a chain of additions
# and nested groups and signs (refused past 3000 levels of the grammar), a
# call of half a million arguments (refused whole past 16,384 elements) and
# a long text in 900 groups (compiled). Compiling holds memory in
# proportion to the text: each shape's peak is within a few megabytes of the
# text's (a compiler that copied what remained of the text at every level
# took 2.9 GB for the chain and 2.1 GB for the signs). The signs' layout
# takes some 20 MiB more outside the compiler: the lines the expression
# control breaks its text into to fit its width.
#   bench/expr_memory.sh [kib] [runs]   (defaults 1000 KB and 3; needs build/bin/report-tool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kib=${1:-1000} runs=${2:-3}
tool="$root/build/bin/report-tool"
source "$root/bench/lib.sh"
bench_need "$tool" python3
bench_work exprmemory
shapes=(text chain groups signs call deep-text)
for shape in "${shapes[@]}"; do
  /usr/bin/python3 - "$shape" "$((kib * 1000))" "$work/$shape.json" <<'PY'
import json, sys
shape, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if shape == "text":
    e = "'" + "a" * (size - 2) + "'"
elif shape == "chain":
    e = "'a'+" * (size // 4 - 1) + "'a'"
elif shape == "groups":
    e = "(" * (size // 2 - 1) + "1" + ")" * (size // 2 - 1)
elif shape == "signs":
    e = "-(" * (size // 3 - 1) + "1" + ")" * (size // 3 - 1)
elif shape == "call":
    e = "IF(" + "1," * (size // 2 - 3) + "1)"
else:
    e = "(" * 900 + "'" + "a" * (size - 1802) + "'" + ")" * 900
layout = {"class": "TBandReport", "name": "R", "children": [
    {"class": "TBRBand", "name": "DetailBand1", "properties": {"BandType": "rbDetail", "Size": {"Values": ["60"]}},
     "children": [{"class": "TBRExpr", "name": "E", "properties": {
         "Expression": e, "AutoSize": False, "Size": {"Values": ["50", "0", "5", "400"]}}}]}]}
json.dump(layout, open(path, "w"))
PY
done
export QT_QPA_PLATFORM=offscreen
for ((r = 0; r < runs; r++)); do
  for shape in "${shapes[@]}"; do
    bench_quiet "$shape" "$tool" run "$work/$shape.json" --brp "$work/out.brp" 2>/dev/null || true
  done
done
printf 'expressions of %d KB in a layout, run into a page stream:\n' "$kib"
for shape in "${shapes[@]}"; do
  printf '  %-9s %6.2f s  %7s MiB  (%+.1f MiB beside the text; ratio %s)\n' "$shape" "${wall[$shape]}" \
    "$(bench_mib "$shape")" "$(awk -v a="${peak[$shape]}" -v b="${peak[text]}" 'BEGIN { print (a - b) / 1024 }')" \
    "$(awk -v a="${peak[$shape]}" -v b="${peak[text]}" 'BEGIN { printf "%.2f", a / b }')"
done
