#!/usr/bin/env bash
# Seeds of the TrueType subsetter's fuzz target: small fonts that fontTools
# cuts from the metric-compatible fonts the reports print with (plain and
# composite glyphs, with and without hinting) (TruetypeFuzzMain.cpp):
#   truetype_seeds.sh OUT_DIR
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PY'
import os, sys
import logging
from fontTools import subset
from fontTools.ttLib import TTFont
out = sys.argv[1]
logging.disable(logging.WARNING)
fonts = ["/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
         "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"]
n = 0
for path in fonts:
    if not os.path.exists(path):
        continue
    for text, hinting in (("Ab1", True), ("Relatório de vendas ÇÃÉ", True), ("ﬁ½", True), ("Ab", False)):
        options = subset.Options()
        options.notdef_outline = True
        options.hinting = hinting
        font = TTFont(path)
        cutter = subset.Subsetter(options)
        cutter.populate(text=text)
        cutter.subset(font)
        n += 1
        font.save(f"{out}/font-{n}.ttf")
PY
