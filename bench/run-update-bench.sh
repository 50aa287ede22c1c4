#!/usr/bin/env bash
# Every kind of update against the least file work it needs, in one run.
#
#   bench/run-update-bench.sh [-b BUILD] [-q QRV] [-w WORK] [-k] [-t "ROWS"]
#                             [-d "50 10 1"] [-f "SIZES"] [-s SECURITIES] [-n RECORDS]
#                             [-r DAYS] [-R ROUNDS] [-c ROUNDS]
#
# Rows (-t, all by default): daily first verify insert convert.
#   daily   `qrv -s` applies the next new day at each size of -d (50, 10
#           and 1 directories), one day a round for -r (5) rounds, against
#           the baseline (bench_update_baseline: the header, the last 51
#           records, the append, the count, the master date).
#   first   `qrv -s` without the symbol index (every file read whole and
#           verified) against reading every file whole, then appending.
#   verify  `qrv -s -v` with the index, against the same floor.
#   insert  `qrv -s` of the day every history lacks (some 100 records
#           before its end) against writing every new file beside the old,
#           one sync of the file system, a rename each.
#   convert `qrv -x` of a capture of 21,499 quotes against `LC_ALL=C sort`
#           of its lines, -c (21) rounds.
# first, verify and insert run at each size of -f (the largest of -d), -R
# (3) rounds each, both sides restored from a pristine copy before every
# round. Each case: DIRECTORIES x SECURITIES (255) x RECORDS (2,500).
# qrv and its floor take turns, the one first that went second before;
# after every round their data files must be equal byte for byte.
#
# Prints one table: each row's best and median for qrv and its floor, the
# ratio of the medians, the target, whether it is met (time and peak memory
# under 16 MB) and qrv's peak memory. Exit code 0 when every run succeeded
# and every comparison held (met or not); 1 otherwise; 3 when `qrv -s` does
# not update data directories in this build.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
qrv=
work=${TMPDIR:-/tmp}/qrv-update-bench
rows="daily first verify insert convert"
dailySizes="50 10 1"
otherSizes=
secs=255
records=2500
days=5
rounds=3
convertRounds=21
keep=0
while getopts "b:q:w:kt:d:f:s:n:r:R:c:h" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    q) qrv=$OPTARG ;;
    w) work=$OPTARG ;;
    k) keep=1 ;;
    t) rows=$OPTARG ;;
    d) dailySizes=$OPTARG ;;
    f) otherSizes=$OPTARG ;;
    s) secs=$OPTARG ;;
    n) records=$OPTARG ;;
    r) days=$OPTARG ;;
    R) rounds=$OPTARG ;;
    c) convertRounds=$OPTARG ;;
    *) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
[[ -n $otherSizes ]] || otherSizes=$(printf '%s\n' $dailySizes | sort -n | tail -1)
qrv=${qrv:-$build/qrv}
case $qrv in /*) ;; *) qrv=$(cd "$(dirname "$qrv")" && pwd)/$(basename "$qrv") ;; esac
gen=$build/bench/bench_update_bench_gen
baseline=$build/bench/bench_update_baseline
timed=$build/bench/bench_timed_run
capture=$build/bench/bench_convert_sort_bench

if [[ ! -x $gen || ! -x $baseline || ! -x $timed || ! -x $capture || ! -x $qrv ]]; then
  echo "Building qrv and the bench tools in $build"
  cmake --build "$build" -j4 --target qrv bench_update_bench_gen bench_update_baseline bench_timed_run \
    bench_convert_sort_bench >/dev/null
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
[[ $keep == 1 ]] || trap 'rm -rf "$work"' EXIT

wants() { [[ " $rows " == *" $1 "* ]]; }

# Runs a command through the timer; sets T (seconds), M (peak KB), X (exit).
timed_run() {
  local dir=$1 log=$2
  shift 2
  sync  # the previous run's writes are not this run's cost
  local line
  line=$("$timed" -C "$dir" -o "$log" -- "$@")
  T=$(sed 's/.*seconds=\([^ ]*\).*/\1/' <<<"$line")
  M=$(sed 's/.*maxrss_kb=\([^ ]*\).*/\1/' <<<"$line")
  X=$(sed 's/.*exit=\([^ ]*\).*/\1/' <<<"$line")
}

min() { printf '%s\n' "$@" | sort -g | head -1; }
max() { printf '%s\n' "$@" | sort -g | tail -1; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
calc() { awk "BEGIN {printf \"$1\", $2}"; }

directories() { ((${1} == 1)) && echo "1 directory" || echo "$1 directories"; }

# The directory arguments of the baseline: data/D01 .. data/Dnn.
dir_list() { local n=$1 d; for ((d = 1; d <= n; d++)); do printf 'data/D%02d ' "$d"; done; }

# Compares two copies' data files; prints the first differences.
same_files() {
  local out
  if out=$(diff -rq "$1" "$2" 2>&1); then return 0; fi
  echo "$out" | head -5 >&2
  return 1
}

not_updating() { grep -q "not available yet" "$1" 2>/dev/null; }

status=0
# The table, one entry per row.
tName=() tQrv=() tFloor=() tRatio=() tTarget=() tMet=() tPeak=()

# Adds a row from the arrays qrvTimes, floorTimes and qrvMem.
add_row() {
  local name=$1 target=$2
  local qb qm fb fm peak ratio met
  qb=$(min "${qrvTimes[@]}") qm=$(median "${qrvTimes[@]}")
  fb=$(min "${floorTimes[@]}") fm=$(median "${floorTimes[@]}")
  peak=$(max "${qrvMem[@]}")
  ratio=$(calc %.2f "$qm / $fm")
  if awk "BEGIN {exit !($qm <= $target * $fm)}"; then met=yes; else met=no; fi
  ((peak < 16384)) || met="$met, memory no"
  tName+=("$name") tQrv+=("$(calc '%.4f (%.4f)' "$qb, $qm")") tFloor+=("$(calc '%.4f (%.4f)' "$fb, $fm")")
  tRatio+=("$ratio") tTarget+=("$target") tMet+=("$met") tPeak+=("$(calc %.1f "$peak / 1024")")
}

# One timed round of qrv (in $1 with arguments $3...) and its log $2; sets
# QT, QX and appends to qrvTimes and qrvMem.
qrv_round() {
  local dir=$1 log=$2
  shift 2
  timed_run "$dir" "$log" "$qrv" "$@"
  if [[ $X != 0 ]]; then echo "  qrv $* ended with exit code $X (log $log)" >&2; status=1; fi
  if not_updating "$log"; then
    echo "qrv -s does not update data directories in this build (\"not available yet\"); nothing to compare" >&2
    exit 3
  fi
  qrvTimes+=("$T") qrvMem+=("$M")
  QT=$T
}

# One timed round of the floor in $1 (log $2, arguments $3...); sets FT.
floor_round() {
  local dir=$1 log=$2
  shift 2
  timed_run "$dir" "$log" "$baseline" "$@"
  if [[ $X != 0 ]]; then echo "  the floor failed: $(cat "$log")" >&2; exit 1; fi
  floorTimes+=("$T")
  FT=$T
}

# The case of one size, generated once: CASE/pristine is the update folder
# (qrv.cnf, the symbol index as the previous day's run left it, data/).
make_case() {
  local size=$1 c=$work/case-$1
  [[ -d $c/pristine ]] && return 0
  echo "Generating $size directories x $secs securities x $records days, $days new days and the earlier day"
  "$gen" "$c" "$size" "$secs" "$records" "$days" >/dev/null
  mv "$c/update" "$c/pristine"
  echo "  $(($(du -sb "$c/pristine/data" | cut -f1) / 1048576)) MB of data files per copy," \
    "$(wc -l <"$c/quotes/DAY1.PRN") quotes a day"
}

# Fresh copies of a case for a round: CASE/run for qrv, CASE/floor/data for
# the floor.
fresh() {
  local c=$1
  rm -rf "$c/run" "$c/floor"
  cp -a "$c/pristine" "$c/run"
  mkdir -p "$c/floor" && cp -a "$c/pristine/data" "$c/floor/data"
}

# ---- the daily run ------------------------------------------------------
if wants daily; then
  for size in $dailySizes; do
    make_case "$size"
    c=$work/case-$size
    fresh "$c"
    qrvTimes=() floorTimes=() qrvMem=()
    for ((r = 1; r <= days; r++)); do
      cp "$c/quotes/DAY$r.PRN" "$c/run/QRVASC.PRN"
      for side in $( ((r % 2)) && echo "qrv floor" || echo "floor qrv"); do
        if [[ $side == qrv ]]; then
          qrv_round "$c/run" "$c/qrv-daily-$r.log" -s
        else
          # shellcheck disable=SC2046
          floor_round "$c/floor" "$c/floor-daily-$r.log" $(dir_list "$size") -- "$c/quotes/DAY$r.PRN"
        fi
      done
      printf '  daily, %s, day %d: qrv -s %.4f s, floor %.4f s\n' "$(directories "$size")" "$r" "$QT" "$FT"
      same_files "$c/run/data" "$c/floor/data" || { echo "  day $r: the data files differ" >&2; status=1; }
    done
    target=1.2
    ((size == 1)) && target=1.3
    add_row "daily, $(directories "$size")" "$target"
    rm -rf "$c/run" "$c/floor"
  done
fi

# ---- the first run, the full verification, the earlier day -----------------
# restored_row NAME TARGET QUOTE_FILE FLOOR_MODE DROP_INDEX QRV_ARGUMENT...
restored_row() {
  local name=$1 target=$2 quotes=$3 mode=$4 dropIndex=$5
  shift 5
  local size=$rowSize c=$work/case-$rowSize r side
  qrvTimes=() floorTimes=() qrvMem=()
  for ((r = 1; r <= rounds; r++)); do
    for side in $( ((r % 2)) && echo "qrv floor" || echo "floor qrv"); do
      if [[ $side == qrv ]]; then
        rm -rf "$c/run" && cp -a "$c/pristine" "$c/run"
        [[ $dropIndex == 1 ]] && rm -f "$c/run/QRVSYM1.IX" "$c/run/QRVSYM1.DB"
        cp "$c/quotes/$quotes" "$c/run/QRVASC.PRN"
        qrv_round "$c/run" "$c/qrv-$name-$r.log" "$@"
      else
        rm -rf "$c/floor" && mkdir -p "$c/floor" && cp -a "$c/pristine/data" "$c/floor/data"
        # shellcheck disable=SC2046
        floor_round "$c/floor" "$c/floor-$name-$r.log" "$mode" $(dir_list "$size") -- "$c/quotes/$quotes"
      fi
    done
    printf '  %s, %s, round %d: qrv %.3f s, floor %.3f s\n' "$name" "$(directories "$size")" "$r" "$QT" "$FT"
    same_files "$c/run/data" "$c/floor/data" || { echo "  round $r: the data files differ" >&2; status=1; }
  done
  add_row "$name, $(directories "$size")" "$target"
  rm -rf "$c/run" "$c/floor"
}

for rowSize in $otherSizes; do
  wants first || wants verify || wants insert || break
  make_case "$rowSize"
  if wants first; then restored_row "first run" 2 DAY1.PRN --whole 1 -s; fi
  if wants verify; then restored_row "qrv -s -v" 2 DAY1.PRN --whole 0 -s -v; fi
  if wants insert; then restored_row "earlier day" 1.5 EARLIER.PRN --insert 0 -s; fi
done
[[ $keep == 1 ]] || rm -rf "$work"/case-*

# ---- the conversion -------------------------------------------------------
if wants convert; then
  cv=$work/convert
  mkdir -p "$cv"
  # The capture of the conversion bench, ORDERED.CIS, written by one round
  # of it (a profile round: without its quadratic sort for contrast).
  "$capture" --profile "$cv" 1 >/dev/null
  quotes=$(($(wc -l <"$cv/ORDERED.CIS") - 1))
  qrvTimes=() floorTimes=() qrvMem=()
  for ((r = 1; r <= convertRounds; r++)); do
    for side in $( ((r % 2)) && echo "qrv floor" || echo "floor qrv"); do
      if [[ $side == qrv ]]; then
        rm -f "$cv/QRVASC.PRN"
        timed_run "$cv" "$cv/qrv-x.log" "$qrv" -x ORDERED.CIS
        if [[ $X != 0 ]]; then echo "  qrv -x ended with exit code $X (log $cv/qrv-x.log)" >&2; status=1; fi
        qrvTimes+=("$T") qrvMem+=("$M")
      else
        timed_run "$cv" "$cv/sort.log" env LC_ALL=C sort -o SORTED.TXT ORDERED.CIS
        [[ $X == 0 ]] || { echo "  sort failed: $(cat "$cv/sort.log")" >&2; exit 1; }
        floorTimes+=("$T")
      fi
    done
    # Each round converts to the same bytes as the first, one line a quote.
    if ((r == 1)); then
      mv "$cv/QRVASC.PRN" "$cv/FIRST.PRN"
      lines=$(wc -l <"$cv/FIRST.PRN")
      if ((lines != quotes)); then
        echo "  qrv -x wrote $lines lines for $quotes quotes" >&2
        status=1
      fi
    elif ! cmp -s "$cv/QRVASC.PRN" "$cv/FIRST.PRN"; then
      echo "  round $r: qrv -x wrote other bytes than in the first round" >&2
      status=1
    fi
  done
  printf '  qrv -x of %d quotes: %.4f s, sort %.4f s (best of %d)\n' "$quotes" "$(min "${qrvTimes[@]}")" \
    "$(min "${floorTimes[@]}")" "$convertRounds"
  add_row "qrv -x, $quotes quotes" 2
fi

# ---- the table ------------------------------------------------------------
echo
echo "Best (median) seconds of interleaved rounds; ratio of the medians; met: time and peak memory under 16 MB"
printf '%-28s %-20s %-20s %6s %6s %-15s %7s\n' run "qrv" "floor" ratio target met "peak MB"
for ((i = 0; i < ${#tName[@]}; i++)); do
  printf '%-28s %-20s %-20s %6s %6s %-15s %7s\n' "${tName[i]}" "${tQrv[i]}" "${tFloor[i]}" "${tRatio[i]}" \
    "${tTarget[i]}" "${tMet[i]}" "${tPeak[i]}"
done
if [[ $status == 0 ]]; then
  echo "Data files of qrv and of its floor: equal byte for byte after every round"
else
  echo "A run failed or files differed (see above)"
fi
exit "$status"
