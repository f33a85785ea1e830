#!/usr/bin/env bash
# GIF decoding speed: the picture library vs giflib (DGifSlurp + colour
# mapping) vs python3-pil, then `picture-tool decode` vs giflib's `gif2rgb -1`
# (wall time and peak memory of the whole command, PPM against raw RGB), on the
# benchmark pictures of make_gif_pictures.py, all in one run, one thread each.
# bench/lib.sh's method: the decoders take turns in every round; the first
# table's times are each program's own (the better of 2 decodes in the
# process, for each of them), the second's the whole command's; each prints
# every side's median time and peak memory and the median and range of the
# rounds' ratios. Run by hand after a build:
#   bench/gif_bench.sh [BUILD_DIR]      (default: build; ROUNDS=5 in the environment)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${ROUNDS:-5}
data=$build/bench-data
mkdir -p "$data"
ours=$build/bin/gif_decode_bench
giflib=$build/bin/giflib_decode_bench
tool=$build/bin/picture-tool
pictures=(photo.gif screenshot.gif anim.gif big.gif)
source "$root/bench/lib.sh"
bench_need "$ours" "$giflib" "$tool" gif2rgb
bench_work gifbench

for f in "${pictures[@]}"; do
  [[ -f $data/$f ]] || { /usr/bin/python3 "$root/bench/make_gif_pictures.py" "$data"; break; }
done

cat >"$work/pil_decode.py" <<'PY'
import sys, time
from PIL import Image
best = 1e300
for _ in range(2):  # as many as the other decoders run in a round
    t0 = time.perf_counter()
    im = Image.open(sys.argv[1])
    for i in range(getattr(im, "n_frames", 1)):
        im.seek(i)
        im.convert("RGB")
    best = min(best, (time.perf_counter() - t0) * 1000)
print(f"{best:.2f}")
PY

printf "%-26s %9s %9s %9s %9s %9s %9s  %-26s %s\n" input "ours ms" "giflib ms" "pil ms" "ours MiB" "giflib MiB" \
  "pil MiB" ours/giflib ours/pil
for f in "${pictures[@]}"; do
  bench_reset
  for ((r = 0; r < rounds; r++)); do
    bench_self ours "$ours" "$data/$f" 2
    bench_self giflib "$giflib" "$data/$f" 2
    bench_self pil /usr/bin/python3 "$work/pil_decode.py" "$data/$f"
  done
  printf "%-26s %9s %9s %9s %9s %9s %9s  %-26s %s\n" "$f ($(du -k "$data/$f" | cut -f1) KiB)" "$(bench_ms ours)" \
    "$(bench_ms giflib)" "$(bench_ms pil)" "$(bench_mib ours)" "$(bench_mib giflib)" "$(bench_mib pil)" \
    "$(bench_ratio ours giflib)" "$(bench_ratio ours pil)"
done

# whole commands: the first frame as 24-bit pixels in a file
echo
printf "%-16s %9s %10s %9s %11s %8s  %-26s %s\n" "decode command" "ours ms" "gif2rgb ms" "ours MiB" "gif2rgb MiB" \
  "RGB MiB" "ours/gif2rgb" "ours MiB/RGB"
for f in photo.gif screenshot.gif big.gif; do
  bench_reset
  for ((r = 0; r < rounds; r++)); do
    bench_quiet ours "$tool" decode "$data/$f" "$work/ours.ppm"
    bench_quiet gif2rgb gif2rgb -1 -o "$work/peer.rgb" "$data/$f"
  done
  # same pixels: the PPM's body equals gif2rgb's raw RGB
  rgb=$(stat -c %s "$work/peer.rgb")
  cmp -s <(tail -c "$rgb" "$work/ours.ppm") "$work/peer.rgb" || echo "warning: $f: pixels differ from gif2rgb's" >&2
  printf "%-16s %9s %10s %9s %11s %8s  %-26s %s\n" "$f" "$(bench_ms ours)" "$(bench_ms gif2rgb)" "$(bench_mib ours)" \
    "$(bench_mib gif2rgb)" "$(awk -v b="$rgb" 'BEGIN { printf "%.1f", b / 1048576 }')" "$(bench_ratio ours gif2rgb)" \
    "$(awk -v k="${peak[ours]}" -v b="$rgb" 'BEGIN { printf "%.2f", k * 1024 / b }')"
done
