#!/usr/bin/env bash
# Seeds of the GIF fuzz target: the GIF test corpus.
#   seeds.sh OUT_DIR
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
/usr/bin/python3 "$here/../../tests/make_gif_corpus.py" "$out" >/dev/null
