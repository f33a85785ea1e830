# Sourced by the benchmarks: one method for all of them.
#  - Rounds are interleaved: every side (ours and each peer) runs once in a
#    round, in turn, before the next round starts, so a change of load hits
#    all of them.
#  - A comparison is the ratio of each round (ours / peer of that round's
#    times: below 1 we are faster), printed as the median of the rounds'
#    ratios and their range: "0.52 (0.49-0.60, 5 rounds)".
#  - A side's time in a table is the median of its rounds; its peak memory is
#    the largest of its rounds. Every side's peak memory is printed, the
#    peers' as well as ours.
#  - Wall time comes from bench/timeit.py (monotonic clock, microseconds) and
#    peak memory from the kernel's accounting of the finished command. A
#    program that times its own work (bench_self) gives its own time; its
#    memory is still the whole command's.
#  - A peer is given the threads ours is given where it can use them;
#    otherwise the benchmark prints the threads each side used.
#
#   bench_work PREFIX        $work: a new temporary folder removed at exit,
#                            unless $work is already set (the --work option)
#   bench_need PROGRAM...    fails with a message when a program is missing
#   bench_reset              forgets every name's figures (a new input)
#   bench_run NAME CMD...    one timed round of CMD, its output in
#                            $work/NAME.out; adds to times[NAME], sets
#                            wall[NAME] (median seconds) and peak[NAME] (KiB)
#   bench_quiet NAME CMD...  the same with the output sent to /dev/null
#   bench_self NAME CMD...   one round of a command that prints its own time
#                            in milliseconds as the first word of its output
#                            (kept in $work/NAME.out, its errors in
#                            $work/NAME.err); that time counts
#   bench_ratio A B          the median and range of the rounds' A/B ratios
#                            ("n/a" when B has no time)
#   bench_ms NAME            wall[NAME] in milliseconds
#   bench_mib NAME           peak[NAME] in MiB
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
declare -gA times=() wall=() peak=()

bench_work() {
  if [[ -z ${work:-} ]]; then
    work=$(mktemp -d "/tmp/${1}XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  mkdir -p "$work"
}

bench_need() {
  local p
  for p in "$@"; do
    if [[ $p == */* ]]; then
      [[ -x $p ]] || { echo "build first: $p is missing" >&2; exit 1; }
    else
      command -v "$p" >/dev/null || { echo "$p is missing (scripts/setup installs it)" >&2; exit 1; }
    fi
  done
}

bench_reset() { times=() wall=() peak=(); }

bench_run() { bench_timed "$1" "$work/$1.out" wall "${@:2}"; }
bench_quiet() { bench_timed "$1" - wall "${@:2}"; }
bench_self() { bench_timed "$1" "$work/$1.out" self "${@:2}"; }

bench_timed() { # NAME STDOUT-FILE wall|self CMD...
  local name=$1 out=$2 how=$3; shift 3
  local t m
  if [[ $how == self ]]; then
    read -r t m < <(/usr/bin/python3 "$root/bench/timeit.py" "$out" "$@" 2>"$work/$name.err" || true)
    [[ -n $t ]] || { cat "$work/$name.err" >&2; echo "bench: $name: $1 did not run" >&2; exit 1; }
  else
    read -r t m < <(/usr/bin/python3 "$root/bench/timeit.py" "$out" "$@" || true)
    [[ -n $t ]] || { echo "bench: $name: $1 did not run" >&2; exit 1; }
  fi
  if [[ $how == self ]]; then
    t=$(awk 'NR == 1 { printf "%.6f", $1 / 1000; exit }' "$out")
    [[ -n $t ]] || { echo "bench: $name: $1 printed no time" >&2; exit 1; }
  fi
  times[$name]="${times[$name]:-} $t"
  wall[$name]=$(bench_median ${times[$name]})
  (( m > ${peak[$name]:-0} )) && peak[$name]=$m
  return 0
}

# The median of numbers.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_ratio() {
  local a=(${times[$1]:-}) b=(${times[$2]:-}) ratios=() i
  for ((i = 0; i < ${#a[@]} && i < ${#b[@]}; i++)); do
    ratios+=("$(awk -v x="${a[i]}" -v y="${b[i]}" 'BEGIN { if (y > 0) printf "%.6f", x / y }')")
  done
  ratios=(${ratios[@]+"${ratios[@]}"})
  if (( ${#ratios[@]} == 0 )); then
    printf 'n/a'
    return
  fi
  printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f (%.2f-%.2f, %d round%s)", m, v[1], v[NR], NR, NR == 1 ? "" : "s" }'
}

bench_ms() { awk -v s="${wall[$1]}" 'BEGIN { printf "%.2f", s * 1000 }'; }

bench_mib() { awk -v k="${peak[$1]:-0}" 'BEGIN { printf "%.1f", k / 1024 }'; }
