#!/usr/bin/env bash
# Seeds of the boleto engine's fuzz target: the examples' title, batch and
# return, the return files the tests check every engine bank's and client
# class's reader with, batches of random titles for each remittance writer,
# and titles of those batches made into boletos by their bank's engine class
# and by each client class whose reader the tests check, each behind the
# line that names its reader (BillingFuzzMain.cpp):
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
seed() { # name head file
  { printf '%s\n' "$2"; cat "$3"; } >"$out/$1"
}
seed title-237 "title" "$root/examples/titulo-237.json"
seed batch-237 "batch 237" "$root/examples/lote-237.json"
seed return-237 "return 237" "$root/examples/retorno-237.ret"
/usr/bin/python3 "$root/tests/cnab400_returns.py" "$work/400" >/dev/null
/usr/bin/python3 "$root/tests/cnab400_returns.py" --clients "$work/clients" >/dev/null
/usr/bin/python3 "$root/tests/cnab240_returns.py" "$work/240" >/dev/null
for answer in "$work"/400/*.json "$work"/240/*.json "$work"/clients/*.json; do
  ret=${answer%.json}.ret
  [[ -f $ret ]] || continue
  head=$(/usr/bin/python3 -c 'import json,sys; a=json.load(open(sys.argv[1]))
print("class " + a["class"] if "class" in a else "return " + a["bank"])' "$answer")
  name=$(basename "$(dirname "$answer")")-$(basename "$ret" .ret)
  seed "$name" "$head" "$ret"
done
for bank in 001 104 237 341 748; do
  /usr/bin/python3 "$root/tests/make_remessa_batch.py" "$bank" 3 7 "$work/batch-$bank.json" >/dev/null
  seed "batch-$bank" "batch $bank" "$work/batch-$bank.json"
done
for bank in 001 104; do
  seed "batch-$bank-240" "batch $bank 240" "$work/batch-$bank.json"
done
# Single titles of the batches, for the boletos.
/usr/bin/python3 - "$work" "$out" <<'PY'
import glob, json, os, sys
work, out = sys.argv[1], sys.argv[2]
classes = sorted({json.load(open(f)).get("class") for f in glob.glob(f"{work}/clients/*.json")} - {None})
for path in sorted(glob.glob(f"{work}/batch-*.json")):
    batch = json.load(open(path))
    bank = os.path.basename(path)[6:9]
    for n, title in enumerate(batch.get("Titulos", [])[:1]):
        text = json.dumps(title, ensure_ascii=False)
        open(f"{out}/title-{bank}-{n}", "w").write("title\n" + text)
        for name in classes:
            open(f"{out}/boleto-{name}-{bank}-{n}", "w").write(f"boleto {name}\n" + text)
PY
