#!/usr/bin/env bash
# GIF encoding speed and size: the picture library vs giflib's EGif API vs
# python3-pil (Image.save with optimize=False), all from the same palette
# images, on the benchmark pictures of make_gif_pictures.py, in one run, one
# thread each. bench/lib.sh's method: the encoders take turns in every round,
# each timing its own encoding (the better of 2 in the process, for each of
# them). Run by hand after a build:
#   bench/gif_encode_bench.sh [BUILD_DIR]      (default: build; ROUNDS=5 in the environment)
# Prints each encoder's median time and peak memory, the sizes, the median
# and range of the rounds' ratios of our time to each peer's, and our size
# over Pillow's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${ROUNDS:-5}
data=$build/bench-data
mkdir -p "$data"
ours=$build/bin/gif_encode_bench
giflib=$build/bin/giflib_encode_bench
pictures=(photo.gif screenshot.gif anim.gif big.gif)
source "$root/bench/lib.sh"
bench_need "$ours" "$giflib"
bench_work gifencodebench

for f in "${pictures[@]}"; do
  [[ -f $data/$f ]] || { /usr/bin/python3 "$root/bench/make_gif_pictures.py" "$data"; break; }
done

# Pillow saves the palette images that Pillow itself reads from the file
# (every frame kept as a palette image with its own palette).
cat >"$work/pil_encode.py" <<'PY'
import io, sys, time
from PIL import Image, GifImagePlugin
GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY
im = Image.open(sys.argv[1])
frames = []
for i in range(getattr(im, "n_frames", 1)):
    im.seek(i)
    f = im.copy()
    if f.mode != "P":
        f = f.quantize(256, dither=Image.Dither.NONE)
    frames.append(f)
best, size = 1e300, 0
for _ in range(2):  # as many as the other encoders run in a round
    out = io.BytesIO()
    t0 = time.perf_counter()
    if len(frames) > 1:
        frames[0].save(out, "GIF", save_all=True, append_images=frames[1:], optimize=False)
    else:
        frames[0].save(out, "GIF", optimize=False)
    best = min(best, (time.perf_counter() - t0) * 1000)
    size = out.tell()
print(f"{best:.2f} {size}")
PY
size() { awk '{ print $2; exit }' "$work/$1.out"; }

printf "%-15s %9s %9s %9s %9s %9s %9s %9s %10s %9s  %-26s %-26s %s\n" input "ours ms" "giflib ms" "pil ms" \
  "ours MiB" "giflib MiB" "pil MiB" "ours KiB" "giflib KiB" "pil KiB" "ours/giflib" "ours/pil" "size/pil"
for f in "${pictures[@]}"; do
  bench_reset
  for ((r = 0; r < rounds; r++)); do
    bench_self ours "$ours" "$data/$f" 2
    bench_self giflib "$giflib" "$data/$f" 2
    bench_self pil /usr/bin/python3 "$work/pil_encode.py" "$data/$f"
  done
  as=$(size ours) bs=$(size giflib) cs=$(size pil)
  printf "%-15s %9s %9s %9s %9s %9s %9s %9d %10d %9d  %-26s %-26s %s\n" "$f" "$(bench_ms ours)" "$(bench_ms giflib)" \
    "$(bench_ms pil)" "$(bench_mib ours)" "$(bench_mib giflib)" "$(bench_mib pil)" $((as / 1024)) $((bs / 1024)) \
    $((cs / 1024)) "$(bench_ratio ours giflib)" "$(bench_ratio ours pil)" \
    "$(awk -v a="$as" -v b="$cs" 'BEGIN {printf "%.3f", a / b}')"
done
