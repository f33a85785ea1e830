#!/usr/bin/env bash
# Packs a tree of many small files, one entry each, with archive-tool on one
# thread and with `zip -r -6`, in the same run, for N and 4N files (default
# 15,000 and 60,000): the cost per file must not grow with the number of
# files. Prints, for each size, the median wall time of both, the median and
# range of the rounds' ratios ours / zip (bench/lib.sh: rounds interleaved)
# and the growth of our time from N to 4N files (4 is linear). Both archives
# must pass unzip -t. Run by hand; not part of ctest.
#
#   bench/many_files_bench.sh [--files N] [--runs N] [--work DIR]
#
# --files  the smaller tree (default 15000; the larger has four times as many)
# --runs   rounds; the medians count (default 3)
# --work   folder for the trees and archives (default a temporary one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=15000 runs=3 work=""
while (( $# )); do
  case $1 in
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
tool=$root/build/bin/archive-tool
source "$root/bench/lib.sh"
bench_need "$tool" zip unzip
bench_work manyfilesbench

declare -A ours_s zip_s ratio
for count in "$files" "$((4 * files))"; do
  tree=$work/tree$count
  # Small text files (about 150 bytes) in folders of 500.
  /usr/bin/python3 - "$tree" "$count" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, 'd%03d' % (i // 500))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'f%06d.txt' % i), 'w') as f:
        f.write(('line %d of a small file\n' % i) * 5)
PY
  bench_reset
  for ((r = 0; r < runs; r++)); do
    rm -f "$work/ours.zip" "$work/zip.zip"
    pushd "$tree" >/dev/null
    bench_quiet ours "$tool" compress --threads 1 "$work/ours.zip" .
    bench_quiet zip zip -q -r -6 "$work/zip.zip" .
    popd >/dev/null
  done
  unzip -tq "$work/ours.zip" >/dev/null || { echo "our archive of $count files fails unzip -t" >&2; exit 1; }
  unzip -tq "$work/zip.zip" >/dev/null || { echo "zip's archive of $count files fails unzip -t" >&2; exit 1; }
  ours_s[$count]=${wall[ours]} zip_s[$count]=${wall[zip]} ratio[$count]=$(bench_ratio ours zip)
  rm -rf "$tree"
done

printf 'one small file an entry, --threads 1, %d round(s), medians\n\n' "$runs"
printf '%-8s %12s %12s  %s\n' files "ours s" "zip -6 s" "ours / zip"
for count in "$files" "$((4 * files))"; do
  printf '%-8s %12.3f %12.3f  %s\n' "$count" "${ours_s[$count]}" "${zip_s[$count]}" "${ratio[$count]}"
done
echo
awk -v a="${ours_s[$files]}" -v b="${ours_s[$((4 * files))]}" 'BEGIN {
  printf "our growth for 4x the files: %.1f (4 is linear, 16 quadratic); goal: ours / zip <= 1.5\n", (a > 0 ? b / a : 0)
}'
