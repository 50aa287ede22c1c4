#!/usr/bin/env bash
# The daily update against the least file work it needs, and the first run.
#
#   bench/run-update-bench.sh [-b BUILD] [-q QRV] [-w WORK] [-r ROUNDS] [-R FIRST_ROUNDS]
#                             [-d DIRECTORIES] [-s SECURITIES] [-n RECORDS] [-f "10 25 50"] [-k]
#
# Daily run (skipped with -r 0): generates DIRECTORIES (50) MetaStock directories of SECURITIES
# (255) securities with RECORDS (2,500) days each, the symbol index as the
# previous day's run left it and a converted quote file per new day. Each
# round applies the next day twice, once with `qrv -s` (the whole program,
# without a terminal, its lines into a log) and once with the baseline
# (bench_update_baseline: seven system calls per security) on a copy of
# the same directories, the two in alternating order; the machine may be
# busy, so each side's best round counts. The data files of the two copies
# must then be equal byte for byte. Prints the times, the peak memory and
# their ratios. Targets: qrv within 1.5 times the baseline, under 32 MB.
#
# First run: the same at each size of -f, without an index (every security
# is new to it, so every file is read whole and verified), best of
# FIRST_ROUNDS (3) from a fresh copy each time; the time per security
# shows whether it grows with the number of directories.
#
# Exit code 0 when every run succeeded and the files agree; 1 otherwise;
# 3 when `qrv -s` does not update data directories in this build (the
# baseline's figures are printed all the same).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
qrv=
work=${TMPDIR:-/tmp}/qrv-update-bench
rounds=5
firstRounds=3
dirs=50
secs=255
records=2500
firstSizes="10 25 50"
keep=0
while getopts "b:q:w:r:R:d:s:n:f:kh" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    q) qrv=$OPTARG ;;
    w) work=$OPTARG ;;
    r) rounds=$OPTARG ;;
    R) firstRounds=$OPTARG ;;
    d) dirs=$OPTARG ;;
    s) secs=$OPTARG ;;
    n) records=$OPTARG ;;
    f) firstSizes=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
qrv=${qrv:-$build/qrv}
case $qrv in /*) ;; *) qrv=$(cd "$(dirname "$qrv")" && pwd)/$(basename "$qrv") ;; esac
gen=$build/bench/bench_update_bench_gen
baseline=$build/bench/bench_update_baseline
timed=$build/bench/bench_timed_run

if [[ ! -x $gen || ! -x $baseline || ! -x $timed || ! -x $qrv ]]; then
  echo "Building qrv and the bench tools in $build"
  cmake --build "$build" -j6 --target qrv bench_update_bench_gen bench_update_baseline bench_timed_run >/dev/null
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
[[ $keep == 1 ]] || trap 'rm -rf "$work"' EXIT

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
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
calc() { awk "BEGIN {printf \"$1\", $2}"; }

# The directory arguments of the baseline: data/D01 .. data/Dnn.
dir_list() { local n=$1 d; for ((d = 1; d <= n; d++)); do printf 'data/D%02d ' "$d"; done; }

# Compares the two copies' data files; prints the first differences.
same_files() {
  local out
  if out=$(diff -rq "$1" "$2" 2>&1); then return 0; fi
  echo "$out" | head -5 >&2
  return 1
}

not_updating() { grep -q "not available yet" "$1" 2>/dev/null; }

status=0
updates=yes

# ---- the daily run ------------------------------------------------------
if ((rounds > 0)); then
daily=$work/daily
echo "Generating the daily case: $dirs directories x $secs securities x $records days, $rounds new days"
"$gen" "$daily" "$dirs" "$secs" "$records" "$rounds" >/dev/null
rm -rf "$daily/baseline" && mkdir -p "$daily/baseline" && cp -a "$daily/update/data" "$daily/baseline/"
before=$(du -sb "$daily/update/data" | cut -f1)
quotes=$(wc -l <"$daily/quotes/DAY1.PRN")
echo "  $((before / 1048576)) MB of data files per copy, $quotes quotes a day"

qrvTimes=() baseTimes=() qrvMem=() baseMem=()
for ((r = 1; r <= rounds; r++)); do
  cp "$daily/quotes/DAY$r.PRN" "$daily/update/QRVASC.PRN"
  for side in $( ((r % 2)) && echo "qrv base" || echo "base qrv"); do
    if [[ $side == qrv ]]; then
      timed_run "$daily/update" "$daily/qrv-$r.log" "$qrv" -s
      if [[ $X != 0 ]]; then echo "round $r: qrv -s ended with exit code $X (log $daily/qrv-$r.log)" >&2; status=1; fi
      qrvTimes+=("$T") qrvMem+=("$M")
      qt=$T
    else
      # shellcheck disable=SC2046
      timed_run "$daily/baseline" "$daily/base-$r.log" "$baseline" $(dir_list "$dirs") -- "$daily/quotes/DAY$r.PRN"
      if [[ $X != 0 ]]; then echo "round $r: the baseline failed: $(cat "$daily/base-$r.log")" >&2; exit 1; fi
      baseTimes+=("$T") baseMem+=("$M")
      bt=$T
    fi
  done
  printf '  round %d: qrv -s %.3f s, baseline %.3f s\n' "$r" "$qt" "$bt"
  if not_updating "$daily/qrv-$r.log"; then
    updates=no
    continue
  fi
  # After the first round, and after the last: the same bytes on both sides.
  if ((r == 1 || r == rounds)) && ! same_files "$daily/update/data" "$daily/baseline/data"; then
    echo "round $r: the data files of qrv -s differ from the baseline's" >&2
    status=1
  fi
done

qb=$(min "${qrvTimes[@]}") bb=$(min "${baseTimes[@]}")
qm=$(median "${qrvTimes[@]}") bm=$(median "${baseTimes[@]}")
qp=$(printf '%s\n' "${qrvMem[@]}" | sort -n | tail -1) bp=$(printf '%s\n' "${baseMem[@]}" | sort -n | tail -1)
n=$((dirs * secs))
echo
echo "Daily run, $n securities, one new day each (best of $rounds; median in brackets):"
printf '  baseline: %.3f s (%.3f s), %.1f us a security, peak %.1f MB\n' "$bb" "$bm" "$(calc %f "$bb * 1e6 / $n")" "$(calc %f "$bp / 1024")"
if [[ $updates == no ]]; then
  echo "  qrv -s:   does not update data directories in this build (\"not available yet\"); nothing to compare"
  [[ $status == 0 ]] && status=3
else
  printf '  qrv -s:   %.3f s (%.3f s), %.1f us a security, peak %.1f MB\n' "$qb" "$qm" "$(calc %f "$qb * 1e6 / $n")" "$(calc %f "$qp / 1024")"
  ratio=$(calc %.2f "$qb / $bb")
  printf '  ratio:    %s x the baseline (target 1.5), peak memory %s (target under 32 MB)\n' "$ratio" \
    "$(calc '%.1f x' "$qp / $bp")"
  verdict() { awk "BEGIN {exit !($1)}" && echo "met" || echo "MISSED"; }
  echo "  time target $(verdict "$qb <= 1.5 * $bb"), memory target $(verdict "$qp < 32768")"
  [[ $status == 0 ]] && echo "  data files of qrv -s and of the baseline: equal byte for byte"
fi
[[ $keep == 1 ]] || rm -rf "$daily"
fi

# ---- the first run --------------------------------------------------------
if [[ -n $firstSizes && $updates == yes ]]; then
  echo
  echo "First run (no symbol index: every security is new to it), best of $firstRounds:"
  printf '  %11s %10s %10s %14s %10s %10s %8s\n' directories securities "qrv -s" "per security" peak baseline ratio
  prevPer=
  for size in $firstSizes; do
    first=$work/first-$size
    "$gen" --no-index "$first" "$size" "$secs" "$records" 1 >/dev/null
    mv "$first/update/data" "$first/pristine"
    best= bestBase= peak=0
    for ((k = 1; k <= firstRounds; k++)); do
      rm -rf "$first/update/data" "$first/update/QRVSYM1.IX" "$first/update/QRVSYM1.DB" "$first/baseline"
      cp -a "$first/pristine" "$first/update/data"
      mkdir -p "$first/baseline" && cp -a "$first/pristine" "$first/baseline/data"
      cp "$first/quotes/DAY1.PRN" "$first/update/QRVASC.PRN"
      timed_run "$first/update" "$first/qrv.log" "$qrv" -s
      if [[ $X != 0 ]]; then echo "first run at $size: exit code $X (log $first/qrv.log)" >&2; status=1; fi
      if not_updating "$first/qrv.log"; then
        echo "  qrv -s does not update data directories in this build (\"not available yet\")"
        exit 3
      fi
      best=$(min ${best:+"$best"} "$T")
      ((M > peak)) && peak=$M
      # shellcheck disable=SC2046
      timed_run "$first/baseline" "$first/base.log" "$baseline" $(dir_list "$size") -- "$first/quotes/DAY1.PRN"
      [[ $X == 0 ]] || { echo "the baseline failed: $(cat "$first/base.log")" >&2; exit 1; }
      bestBase=$(min ${bestBase:+"$bestBase"} "$T")
    done
    if ! same_files "$first/update/data" "$first/baseline/data"; then
      echo "first run at $size: the data files of qrv -s differ from the baseline's" >&2
      status=1
    fi
    count=$((size * secs))
    per=$(calc %.1f "$best * 1e6 / $count")
    printf '  %11d %10d %8.3f s %11s us %7.1f MB %8.3f s %7.2f\n' "$size" "$count" "$best" "$per" \
      "$(calc %f "$peak / 1024")" "$bestBase" "$(calc %f "$best / $bestBase")"
    [[ -n $prevPer ]] && growth="$growth, $(calc %.2f "$per / $prevPer")" || growth=
    prevPer=$per
    [[ $keep == 1 ]] || rm -rf "$first"
  done
  [[ -n ${growth:-} ]] && echo "  time per security, each size against the one before: ${growth#, } (1.00 is linear)"
fi
exit "$status"
