#!/usr/bin/env bash
# Times the backup job's packing step on one backup-like file (a generated
# SQLite database of business rows) against what a shell script would do with
# the peers: `zip -6` into a temporary file, `unzip -tq` of the result, and a
# move to the trash (gio trash where present, else mv). Ours also checks the
# archive against the file's own CRC before trashing; the check's share is
# printed apart. bench/lib.sh's method: the two take turns in every round
# (ours timing its hand-off in the process, the peers' script as a whole
# command); prints the median times, both peak memories and the median and
# range of the rounds' ratios. zip deflates on one thread, and so does ours by
# default; --threads gives ours more (0: one per processor, as the backup
# job packs), and the threads of each side are printed. Run by hand, not part
# of ctest.
#   bench/handoff_bench.sh [--mib N] [--runs N] [--threads N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mib=256 runs=3 threads=1
while (( $# )); do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
tool=$root/build/bin/handoff_bench
source "$root/bench/lib.sh"
bench_need "$tool" zip unzip
bench_work handoffbench
mkdir -p "$work/copias" "$work/tmp" "$work/data"
src=$work/source.db
"$root/bench/gen_backup_db.sh" "$src" "$mib" >/dev/null
bak=$work/copias/Backup_Loja_20240131_235959.bak
zip=${bak%.bak}.zip
trash="mv \"\$1\" \"$work/data/\""
command -v gio >/dev/null && trash="gio trash \"\$1\""
cat >"$work/peers.sh" <<EOF2
set -e
cd "$work/copias"
zip -q -6 "$work/tmp/peer.zip" "\$(basename "\$1")"
unzip -tq "$work/tmp/peer.zip" >/dev/null
mv "$work/tmp/peer.zip" "$zip"
$trash
EOF2

fresh() { rm -rf "$work/data/Trash" "$work/data/$(basename "$bak")" "$zip"; cp "$src" "$bak"; sync; }
check=()
for ((r = 0; r < runs; r++)); do
  fresh
  bench_self ours env XDG_DATA_HOME="$work/data" "$tool" "$bak" "$work/tmp" "$threads"
  check+=("$(awk '/check/ { print $1 }' "$work/ours.out")")
  fresh
  bench_quiet peers env XDG_DATA_HOME="$work/data" bash "$work/peers.sh" "$bak"
done
printf 'backup: %d MiB (%d bytes), %d round(s); ours deflates on %s, zip on one thread\n' "$mib" \
  "$(stat -c %s "$src")" "$runs" "$( ((threads == 0)) && echo "one thread per processor ($(nproc))" ||
    echo "$threads thread(s)")"
printf 'ours (pack, read back and check, trash): %s ms, peak %s MiB; the check alone: %s ms\n' "$(bench_ms ours)" \
  "$(bench_mib ours)" "$(printf "%.1f" "$(bench_median "${check[@]}")")"
printf 'peers (zip -6, unzip -tq, trash): %s ms, peak %s MiB\n' "$(bench_ms peers)" "$(bench_mib peers)"
printf 'ratio ours/peers: %s\n' "$(bench_ratio ours peers)"
