#!/usr/bin/env bash
# Times a 1,000-page list report made by `report-tool run` against the same
# report drawn with reportlab's canvas (python3-reportlab), in the same run.
# bench/report_bench.py makes the SQLite table, the layout (page header with
# the page number, a title, 50 detail rows of 5 columns a page, page footer)
# and the reportlab peer. Checks that both PDFs have the same page count
# (pdfinfo) and the same texts in the same order (pdftotext -layout), and
# that ours passes qpdf --check. Then times, in interleaved rounds (median):
# the run into a PDF, reportlab, and the run into a page stream (--brp);
# prints wall time, peak memory and our ratios (goals: PDF <= 0.2, page
# stream <= 0.1). Then, once each, the same report at larger sizes (10,000
# and 50,000 pages) into a PDF, into a page stream and with reportlab, with
# the peak memory of each beside reportlab's (goal: ours <= 40 MB at every
# size: the rows pass through the run, they are not held). Run by hand; not
# part of ctest.
#
#   bench/report_bench.sh [--rows N] [--runs N] [--sizes "PAGES..."] [--work DIR] [--build DIR]
#
# --rows   rows of the table, 50 a page (default 50000: 1,000 pages)
# --sizes  pages of the memory runs (default "10000 50000"; "" skips them)
# --runs   rounds; the medians count (default 3)
# --work   folder for the files (default a temporary one)
# --build  build folder holding bin/report-tool (default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=50000 runs=3 work="" build=$root/build sizes="10000 50000"
while (( $# )); do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
tool=$build/bin/report-tool
gen=$root/bench/report_bench.py
py=/usr/bin/python3
source "$root/bench/lib.sh"
bench_need "$tool" pdfinfo pdftotext qpdf
$py -c 'import reportlab' 2>/dev/null || { echo "python3-reportlab is missing (scripts/setup installs it)" >&2; exit 1; }
bench_work reportbench
export LC_ALL=C

db=$work/orders.db layout=$work/list.json
ours=$work/ours.pdf peer=$work/reportlab.pdf brp=$work/ours.brp
rm -f "$db"
$py "$gen" db "$db" "$rows"
$py "$gen" layout "$layout"

# Interleaved rounds (bench/lib.sh): each output is removed before its run,
# so every run writes a new file.
for ((r = 0; r < runs; r++)); do
  rm -f "$ours" "$peer" "$brp"
  bench_run pdf "$tool" run "$layout" --db "$db" --pdf "$ours"
  bench_quiet reportlab $py "$gen" reportlab "$db" "$peer"
  bench_run brp "$tool" run "$layout" --db "$db" --brp "$brp"
done

pages_of() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
p_ours=$(pages_of "$ours") p_peer=$(pages_of "$peer")
echo "pages: ours $p_ours ($(cut -f2 "$work/pdf.out") reported, page stream $(cut -f2 "$work/brp.out")), reportlab $p_peer"
status=0
[[ $p_ours == "$p_peer" ]] || { echo "page counts differ"; status=1; }
pdftotext -layout "$ours" "$work/ours.txt"
pdftotext -layout "$peer" "$work/reportlab.txt"
$py "$gen" compare "$work/ours.txt" "$work/reportlab.txt" || status=1
if qpdf --check "$ours" >"$work/qpdf.txt" 2>&1; then
  echo "qpdf --check: $(grep -m1 -o "No syntax or stream encoding errors found" "$work/qpdf.txt" || tail -1 "$work/qpdf.txt")"
else
  echo "qpdf --check fails:"; tail -5 "$work/qpdf.txt"; status=1
fi
echo "sizes: ours.pdf $(stat -c %s "$ours") B, reportlab.pdf $(stat -c %s "$peer") B, ours.brp $(stat -c %s "$brp") B"
echo

seconds() { printf "%.3f" "${wall[$1]}"; }
printf "%-22s %9s %10s %7s %s\n" run seconds peak_KiB ratio goal
printf "%-22s %9s %10s %7s %s\n" "reportlab canvas" "$(seconds reportlab)" "${peak[reportlab]}" 1.00 ""
printf "%-22s %9s %10s %7s %s\n" "report-tool --pdf" "$(seconds pdf)" "${peak[pdf]}" "$(bench_ratio pdf reportlab)" "<= 0.20"
printf "%-22s %9s %10s %7s %s\n" "report-tool --brp" "$(seconds brp)" "${peak[brp]}" "$(bench_ratio brp reportlab)" "<= 0.10"

# Peak memory as the data grow: one run of each at every size.
if [[ -n $sizes ]]; then
  echo
  printf "%-8s %-20s %9s %10s %s\n" pages run seconds peak_KiB goal
  for pages in $sizes; do
    big=$work/orders_$pages.db
    rm -f "$big"
    $py "$gen" db "$big" $((pages * 50))
    bench_reset
    rm -f "$ours" "$peer" "$brp"
    bench_quiet pdf_big "$tool" run "$layout" --db "$big" --pdf "$ours"
    bench_quiet brp_big "$tool" run "$layout" --db "$big" --brp "$brp"
    bench_quiet reportlab_big $py "$gen" reportlab "$big" "$peer"
    [[ $(pages_of "$ours") == "$pages" ]] || { echo "ours: $(pages_of "$ours") pages, not $pages"; status=1; }
    for run in reportlab_big pdf_big brp_big; do
      t=$(seconds "$run") m=${peak[$run]}
      case $run in
        reportlab_big) label="reportlab canvas" goal="" ;;
        pdf_big) label="report-tool --pdf" goal="<= 40960" ;;
        brp_big) label="report-tool --brp" goal="<= 40960" ;;
      esac
      printf "%-8s %-20s %9s %10s %s\n" "$pages" "$label" "$t" "$m" "$goal"
      if [[ -n $goal ]] && (( m > 40960 )); then status=1; fi
    done
    rm -f "$big" "$ours" "$peer" "$brp"
  done
fi
exit $status
