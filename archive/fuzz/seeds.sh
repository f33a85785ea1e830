#!/usr/bin/env bash
# Seeds of the ZIP fuzz target: archives written by archive-tool (deflated,
# stored, encrypted, with comments, with folders) and by the zip tool and
# Python's zipfile (data descriptors, ZIP64 records, a stub in front), each
# behind the byte that picks the pass (ZipFuzzMain.cpp):
#   seeds.sh OUT_DIR ARCHIVE-TOOL
set -euo pipefail
out=$(realpath -m "$1") tool=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/src/sub" "$work/src/empty"
printf 'alpha alpha alpha alpha\n' >"$work/src/a.txt"
printf 'bravo\n' >"$work/src/sub/b.txt"
head -c 3000 /dev/zero | tr '\0' 'x' >"$work/src/sub/c.dat"
cd "$work"
"$tool" compress plain.zip src >/dev/null
"$tool" compress --store stored.zip src/a.txt >/dev/null
"$tool" compress --password secret crypt.zip src >/dev/null
"$tool" compress --password secret --encrypt-headers headers.zip src/a.txt >/dev/null
"$tool" compress --empty-dirs folders.zip src >/dev/null
cp plain.zip commented.zip
"$tool" comment commented.zip --archive "the archive" --entry src/a.txt "an entry" >/dev/null
printf 'streamed\n' | zip -q -fd descriptor.zip - 2>/dev/null || printf 'streamed\n' | zip -q descriptor.zip -
/usr/bin/python3 - <<'PY'
import zipfile
with zipfile.ZipFile("zip64.zip", "w") as z:
    with z.open("big.txt", "w", force_zip64=True) as f:
        f.write(b"zip64 records\n")
PY
{ printf 'MZ a stub in front of the archive\n'; cat plain.zip; } >stub.zip
for archive in *.zip; do
  # list, delete, delete all, add, refresh, add in memory, comments, list with a password
  for how in 00 01 21 02 12 06 03 08; do
    { printf "\\x$how"; cat "$archive"; } >"$out/${archive%.zip}-$how"
  done
done
