#!/usr/bin/env bash
# Replays a fuzz program's seeds and saved findings through its entry point
# (FuzzReplayMain.cpp), as the plain and sanitizer builds make it:
#   replay.sh PROGRAM REPLAY-PROGRAM TOOLS-FOLDER
# The seeds are made afresh by the program's seeds script; the saved
# findings are the inputs kept in findings/PROGRAM/ of its fuzz/ folder (each
# an input that once made the program fail, kept after its fix). Non-zero when an input
# makes the program fail or the seeds cannot be made.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$1 replay=$2 tools=$3
source "$root/tests/fuzz/programs.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tamblero-replay-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# The fuzz programs' one leak, as scripts/fuzz suppresses it (fuzz-leaks.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/fuzz-leaks.supp"
if ! fuzz_seeds "$program" "$work/seeds" >"$work/seeds.log" 2>&1; then
  cat "$work/seeds.log" >&2
  echo "replay: $program: the seeds could not be made" >&2
  exit 1
fi
inputs=("$work/seeds")
findings=$(fuzz_findings "$program")
[[ -d $findings ]] && inputs+=("$findings")
mkdir -p "$work/tmp"
TMPDIR=$work/tmp "$replay" "${inputs[@]}"
