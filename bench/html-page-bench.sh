#!/bin/sh
# What the day's page qrv.html costs on the daily run of the update
# benchmark (50 directories x 255 securities, 2,500 days of history):
# the same day applied with HTML_REPORT 0 and 1 in interleaved rounds,
# the best and the median of each, and the page's size.
#
# The day is the benchmark's first, with 300 of the 12,750 quotes lifted
# to three times their price (a new high and a price flag each); the
# flags' thresholds are raised so that the day's ordinary moves flag none
# of the others, so exactly 300 charts are drawn.
#
#   bench/html-page-bench.sh [-b BUILD] [-w WORK] [-r ROUNDS] [-k]
set -e
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build"
work="${TMPDIR:-/tmp}/qrv-html-bench"
rounds=7
keep=""
while getopts "b:w:r:k" o; do
  case "$o" in
    b) build="$OPTARG" ;;
    w) work="$OPTARG" ;;
    r) rounds="$OPTARG" ;;
    k) keep=1 ;;
    *) exit 2 ;;
  esac
done
qrv="$build/qrv"
gen="$build/bench/bench_update_bench_gen"
timed="$build/bench/bench_timed_run"
if [ ! -x "$qrv" ] || [ ! -x "$gen" ] || [ ! -x "$timed" ]; then
  cmake --build "$build" -j4 --target qrv bench_update_bench_gen bench_timed_run >/dev/null
fi
rm -rf "$work"
"$gen" "$work" 50 255 2500 1 >/dev/null
case_dir="$work/update"
awk -F, 'BEGIN { OFS = "," }
         NR % 42 == 1 && NR <= 12600 { $4 = sprintf("%.3f", $4 * 3); $6 = sprintf("%.3f", $6 * 3) }
         { print }' "$work/quotes/DAY1.PRN" >"$case_dir/QRVASC.PRN"
setting() {  # KEY VALUE: in qrv.cnf, in place of its line or appended
  if grep -q "^$1 *=" "$case_dir/qrv.cnf"; then
    sed -i "s/^$1 *=.*/$1 = $2 /" "$case_dir/qrv.cnf"
  else
    printf '%s = %s \n' "$1" "$2" >>"$case_dir/qrv.cnf"
  fi
}
setting FLAG_PRICE_CHANGE_PCTG 100
setting AVERAGE_CHANGE_PCTG 1000
run() {  # HTML_REPORT value: one timed run, its seconds
  setting HTML_REPORT "$1"
  rm -f "$case_dir/qrv.html"
  line="$("$timed" -C "$case_dir" -o "$work/log.$1" -- "$qrv" -s)"
  case "$line" in *" exit=0 "*) ;; *) echo "qrv -s failed: $line" >&2; exit 1 ;; esac
  echo "$line" | sed 's/^seconds=\([0-9.]*\) .*/\1/'
  # The processor time too, which a busy machine disturbs less.
  echo "$line" | sed 's/.* user=\([0-9.]*\) system=\([0-9.]*\).*/\1 \2/' |
    awk '{ printf "%.6f\n", $1 + $2 }' >>"$work/cpu.$1"
}
run 1 >/dev/null  # the day goes in; every later run replaces it alike
: >"$work/times.0"
: >"$work/times.1"
: >"$work/cpu.0"
: >"$work/cpu.1"
i=1
while [ "$i" -le "$rounds" ]; do
  if [ $((i % 2)) -eq 1 ]; then order="0 1"; else order="1 0"; fi
  for h in $order; do run "$h" >>"$work/times.$h"; done
  i=$((i + 1))
done
# The page of the last run with HTML_REPORT 1.
run 1 >/dev/null
charts="$(grep -o 'role=img' "$case_dir/qrv.html" | wc -l)"
rows="$(grep -c '^<tr' "$case_dir/qrv.html" || true)"
bytes="$(wc -c <"$case_dir/qrv.html")"
best() { sort -n "$1" | head -1; }
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
b0="$(best "$work/times.0")"; b1="$(best "$work/times.1")"
m0="$(median "$work/times.0")"; m1="$(median "$work/times.1")"
echo "qrv -s, 12,750 securities, $rounds interleaved rounds:"
echo "  HTML_REPORT 0   best ${b0} s   median ${m0} s"
echo "  HTML_REPORT 1   best ${b1} s   median ${m1} s"
awk -v a="$b0" -v b="$b1" -v c="$m0" -v d="$m1" 'BEGIN {
  printf "  the page adds %.1f %% (best), %.1f %% (median); target: at most 10 %%\n", (b - a) / a * 100, (d - c) / c * 100 }'
c0="$(best "$work/cpu.0")"; c1="$(best "$work/cpu.1")"
echo "  processor time (user + system), best: ${c0} s and ${c1} s"
awk -v a="$c0" -v b="$c1" 'BEGIN { printf "  the page adds %.1f %% of processor time\n", (b - a) / a * 100 }'
echo "  qrv.html: $bytes bytes, $charts charts, $rows table rows; target: under 2,000,000 bytes"
[ -n "$keep" ] || rm -rf "$work"
