#!/usr/bin/env bash
# Seeds of the picture readers' fuzz target: small BMP (1, 4, 8, 24 and 32
# bits, run-length coded, top-down), binary PPM and JPEG (baseline,
# progressive, grey, 4:4:4) pictures made by python3-pil (PictureFuzzMain.cpp):
#   seeds.sh OUT_DIR
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PY'
import io, struct, sys
from PIL import Image
out = sys.argv[1]
rgb = Image.new("RGB", (13, 7))
rgb.putdata([((x * 19) % 256, (y * 37) % 256, (x * y * 11) % 256) for y in range(7) for x in range(13)])
def save(name, image, **options):
    image.save(f"{out}/{name}", **options)
save("rgb24.bmp", rgb, format="BMP")
save("rgba32.bmp", rgb.convert("RGBA"), format="BMP")
save("pal8.bmp", rgb.convert("P"), format="BMP")
save("pal4.bmp", rgb.convert("P", colors=16), format="BMP", bits=4)
save("mono1.bmp", rgb.convert("1"), format="BMP")
save("grey8.bmp", rgb.convert("L"), format="BMP")
save("rgb.ppm", rgb, format="PPM")
save("base.jpg", rgb, format="JPEG", quality=80)
save("progressive.jpg", rgb, format="JPEG", quality=60, progressive=True)
save("grey.jpg", rgb.convert("L"), format="JPEG")
save("444.jpg", rgb, format="JPEG", subsampling=0)
# A top-down BMP: the same pixels with a negative height.
data = bytearray(open(f"{out}/rgb24.bmp", "rb").read())
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = [data[54 + r * stride:54 + (r + 1) * stride] for r in range(height)]
struct.pack_into("<i", data, 22, -height)
data[54:] = b"".join(reversed(rows))
open(f"{out}/topdown.bmp", "wb").write(data)
# An 8-bit run-length coded BMP, written by hand.
palette = b"".join(bytes((i, 255 - i, (i * 7) % 256, 0)) for i in range(256))
rle = bytes([4, 1, 2, 7, 0, 3, 5, 6, 7, 0, 0, 0, 2, 1, 1, 3, 9, 0, 0, 0, 1])
header = struct.pack("<IiiHHIIiiII", 40, 7, 3, 1, 8, 1, len(rle), 2835, 2835, 256, 0)
offset = 14 + len(header) + len(palette)
open(f"{out}/rle8.bmp", "wb").write(b"BM" + struct.pack("<IHHI", offset + len(rle), 0, 0, offset) + header + palette + rle)
PY
