#!/usr/bin/env bash
# Builds the benchmarks of bench/ in Release (build-bench/, no sanitizers)
# and runs them, each figure a ratio measured side by side in the same run,
# then prints them as one table (Markdown). Exits non-zero when a goal is
# missed or a benchmark fails.
#
# The line benchmarks (downloads, Reload, Murmel's check) run on the
# simulator's two-way line, once with the bytes handed over one by one (as a
# UART without FIFO does) and once on 1 ms ticks; each row is the median of
# the runs, interleaved, with the best and the worst beside it.
#
#   --runs N          runs of each line benchmark and delivery (default 5)
#   --only "A B"      only these benchmarks (names as in bench/, e.g. Reload3com)
#   --delivery "D.."  only these deliveries (byte tick burst; default "byte tick")
#   --bin-dir DIR     run the benchmarks built in DIR instead of building them
#                     (the figures of an older build, with the same command)
#   --before DIR      also run the line benchmarks built in DIR (an older
#                     build), each run beside ours so that the machine's load
#                     falls on both alike; their rows are marked "(before)"
#   --cpu             print only the CPU rows (the read path's cost)
# PELLOW_BENCH_PAGES sets the 3Com download's pages (default 4);
# PELLOW_BENCH_RAW=FILE keeps every run's figures in FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
only=""
deliveries="byte tick"
bindir=""
before=""
cpuonly=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --delivery) deliveries=$2; shift 2 ;;
    --bin-dir) bindir=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --cpu) cpuonly=1; shift ;;
    *) echo "usage: $0 [--runs N] [--only \"NAMES\"] [--delivery \"byte tick burst\"] [--bin-dir DIR] [--before DIR] [--cpu]" >&2; exit 2 ;;
  esac
done
line_benches=(Download3com DownloadElsa Reload3com MurmelCheck)
other_benches=(KonvertiereSox TiffFax2tiff ViewerRender)
if [ -n "$only" ]; then
  read -r -a wanted <<< "$only"
  keep() { local b; for b in "${wanted[@]}"; do [ "$b" = "$1" ] && return 0; done; return 1; }
  l=(); for b in "${line_benches[@]}"; do keep "$b" && l+=("$b"); done; line_benches=("${l[@]+"${l[@]}"}")
  o=(); for b in "${other_benches[@]}"; do keep "$b" && o+=("$b"); done; other_benches=("${o[@]+"${o[@]}"}")
fi
if [ -z "$bindir" ]; then
  tools/install-deps.sh
  launcher=()
  command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
  all=("${line_benches[@]+"${line_benches[@]}"}" "${other_benches[@]+"${other_benches[@]}"}")
  cmake --build build-bench -j"${PELLOW_JOBS:-$(nproc)}" --target modemsim "${all[@]/#/bench_}" > /dev/null
  bindir="$PWD/build-bench/bin"
fi
export QT_QPA_PLATFORM=offscreen PELLOW_BIN_DIR="$bindir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# One run of a benchmark; its FIGURE lines go to the file of its figures.
# With a third argument, the run of the older build in that folder: its rows
# are marked, and its misses do not fail the run.
run() {  # name delivery [older-bin-dir]
  local out dir=${3:-$bindir}
  echo "running $1${2:+ ($2)}${3:+ (before)} ..." >&2
  out=$(PELLOW_BIN_DIR="$dir" PELLOW_BENCH_DELIVERY="$2" "$dir"/bench_"$1" 2>&1) ||
    { grep -v '^FIGURE' <<< "$out" >&2 || true; [ -n "${3:-}" ] || failed=1; }
  if [ -n "${3:-}" ]; then
    out=$(awk -F'\t' -v OFS='\t' '/^FIGURE/ { $2 = "(before) " $2; sub(/MISSED/, "missed", $7); print }' <<< "$out")
  fi
  grep '^FIGURE' <<< "$out" >> "$work/line" || { echo "$out" >&2; failed=1; }
}
for ((r = 1; r <= runs; r++)); do
  for b in "${line_benches[@]+"${line_benches[@]}"}"; do
    for d in $deliveries; do
      run "$b" "$d"
      [ -z "$before" ] || run "$b" "$d" "$before"
    done
  done
done
# The rows of the line benchmarks: the median run of each row (by its
# ratio), with the best and the worst ratio; the verdict is the median's.
if [ -s "$work/line" ]; then
  [ -n "${PELLOW_BENCH_RAW:-}" ] && cp "$work/line" "$PELLOW_BENCH_RAW"
  # A row is known by its text without the byte count, which a run may
  # change by a byte (a retried command).
  awk -F'\t' -v OFS='\t' '{ k = $2; gsub(/\([0-9]+ bytes, /, "(", k); gsub(/ \([0-9]+ bytes\)/, "", k); print k, $0 }' "$work/line" |
    cut -f1,3- | sort -t$'\t' -k1,1 -k5,5g | awk -F'\t' -v OFS='\t' '
    function flush() {
      if (n == 0) return
      m = int((n + 1) / 2)
      split(rows[m], f, "\t")
      ratio = sprintf("%s (%s-%s, %d runs)", f[5], lo, hi, n)
      print "FIGURE", f[2], f[3], f[4], ratio, f[6], f[7]
      n = 0
    }
    $1 != key { flush(); key = $1; lo = $5 }
    { rows[++n] = $0; hi = $5 }
    END { flush() }' > "$work/figures"
fi
for b in "${other_benches[@]+"${other_benches[@]}"}"; do
  echo "running $b ..." >&2
  out=$("$bindir"/bench_"$b" 2>&1) || failed=1
  grep '^FIGURE' <<< "$out" >> "$work/figures" || { echo "$out" >&2; failed=1; }
done
touch "$work/figures"
[ "$cpuonly" = 1 ] && { grep 'CPU time / wall' "$work/figures" > "$work/cpu" || true; mv "$work/cpu" "$work/figures"; }
echo
echo "| measured | ours | reference | ratio | goal | |"
echo "|---|---|---|---|---|---|"
awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6, $7 }' "$work/figures"
grep -q 'MISSED' "$work/figures" && failed=1
exit $failed
