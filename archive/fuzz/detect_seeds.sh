#!/usr/bin/env bash
# Seeds of the detection fuzz target: a file of each kind the detection
# classifies, made by the archivers themselves (ZIP plain, spanned and
# behind a stub, gzip, compress, tar, arj, cab, lha, uuencode, 7z), each
# behind the byte that picks its extension (DetectFuzzMain.cpp):
#   detect_seeds.sh OUT_DIR ARCHIVE-TOOL
set -euo pipefail
out=$(realpath -m "$1") tool=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
for n in 1 2 3 4 5 6 7 8; do printf 'line %s of the text to pack, and some more words\n' "$n"; done >data.txt
"$tool" compress a.zip data.txt >/dev/null
zip -q -s 64k s.zip data.txt 2>/dev/null || true
gzip -c data.txt >a.gz
compress -c data.txt >a.Z 2>/dev/null || true
tar -cf a.tar data.txt
arj a -y a.arj data.txt >/dev/null 2>&1 || true
gcab -c a.cab data.txt 2>/dev/null || true
lha a a.lzh data.txt >/dev/null 2>&1 || true
uuencode data.txt data.txt >a.uue
7z a -bd a.7z data.txt >/dev/null 2>&1 || true
{ printf 'MZ'; head -c 4000 /dev/zero; cat a.zip; } >stub.exe
# The byte before each file picks the name it is detected under (kNames).
put() { # byte file
  [[ -s $2 ]] && { printf "\\x$1"; cat "$2"; } >"$out/${2//./-}-$1"
  return 0
}
put 00 a.zip; put 01 a.zip; put 02 stub.exe; put 0a a.zip
put 05 a.tar; put 06 a.gz; put 06 a.Z; put 03 a.arj; put 08 a.cab
put 07 a.lzh; put 09 a.uue; put 0a a.7z; put 00 s.zip
