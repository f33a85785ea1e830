#!/usr/bin/env bash
# Seeds of the expression fuzz target: the texts of the tables of the
# expression tests and of report-tool eval's tests, and expressions over
# report variables (NAME=EXPR lines before the expression, ExprFuzzMain.cpp):
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../../.." && pwd)
mkdir -p "$out"
/usr/bin/python3 "$root/tests/fuzz_seeds.py" "$out" expr '^[^\n]{1,200}$' "$root"/report/expr/tests/*.cpp \
  "$root"/report/tool/tests/EvalToolTest.cpp >/dev/null
printf 'Total=SUM(Orders.Amount)\nTwice=Total * 2\nTwice + Orders.Qty' >"$out/variables-1"
printf "Who=IIF(Orders.Name = '', 'nobody', Orders.Name)\nWho + ' ' + STR(COUNT)" >"$out/variables-2"
printf 'Loop=Loop + 1\nLoop' >"$out/variables-3"
