#!/usr/bin/env bash
# Crash safety of the daily update under SIGKILL.
#
#   bench/kill-update.sh [-b BUILD] [-w WORK] [-n KILLS] [-d DIRS] [-s SECURITIES] [-r RECORDS] [-f] [-v] [-i]
#
# Generates a case (DIRS MetaStock directories of SECURITIES securities with
# RECORDS days each, the symbol index as the previous day's run left it,
# and one new day for every security), runs one uninterrupted `qrv -s` on a
# copy for the reference bytes and its time, then KILLS times (50): a fresh
# copy, `qrv -s` killed with SIGKILL at a random moment within that time, a
# rerun of the same update, and a byte-for-byte comparison of every data
# file with the reference. With -f the case has no symbol index, so the
# run is a first run: every file is read and verified whole, and the new
# day is appended to a file found in order (the kills land inside those
# verifications and appends). With -v every run is a full verification
# (`qrv -s -v`) whatever the index says. With -i each quote is for a
# Saturday some twenty weeks before the new day, a day the histories lack:
# every file's tail from there moves on by one record. With -f, -v or -i
# each data file is also compared right after the kill, before the rerun:
# it must hold exactly its bytes before the run or the reference's (a
# rewrite replaces the file in one step), or its bytes before the run with
# the reference's new day written past them (an append stopped before the
# record count took the day: every reader sees the file as it was, and the
# rerun completes it); and after the rerun nothing a rewrite makes beside a
# file (*.NEW) may be left. Exit code 0 when every check held, 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
work=${TMPDIR:-/tmp}/qrv-kill-update
kills=50
dirs=10
secs=100
records=1000
noIndex=
qrvArgs=(-s)
wholeFiles=
insert=
while getopts "b:w:n:d:s:r:fvih" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    n) kills=$OPTARG ;;
    d) dirs=$OPTARG ;;
    s) secs=$OPTARG ;;
    r) records=$OPTARG ;;
    f) noIndex=--no-index; wholeFiles=1 ;;
    v) qrvArgs=(-s -v); wholeFiles=1 ;;
    i) insert=1; wholeFiles=1 ;;
    *) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
qrv=$build/qrv
gen=$build/bench/bench_update_bench_gen
[[ -x $gen && -x $qrv ]] || cmake --build "$build" --target qrv bench_update_bench_gen >/dev/null

rm -rf "$work"
mkdir -p "$work"
"$gen" $noIndex "$work/case" "$dirs" "$secs" "$records" 1 >/dev/null
cp "$work/case/quotes/DAY1.PRN" "$work/case/update/QRVASC.PRN"
if [[ -n $insert ]]; then
  new=$(head -1 "$work/case/quotes/DAY1.PRN" | cut -d, -f2)  # a date value, 1191104
  back=$(date -d "$(( ${new:0:3} + 1900 ))-${new:3:2}-${new:5:2} -140 days" +%F)
  sat=$(date -d "$back +$(( (13 - $(date -d "$back" +%u)) % 7 )) days" +%F)
  old=$(( $(date -d "$sat" +%Y) - 1900 ))$(date -d "$sat" +%m%d)
  sed "s/,$new,/,$old,/" "$work/case/quotes/DAY1.PRN" >"$work/case/update/QRVASC.PRN"
  echo "every quote inserted at $sat, before the last $(( 140 * 5 / 7 )) or so days of each history"
fi
cp "$here/data/QRV.HLP" "$work/case/update/"

fresh() {  # fresh copy of the case in $1
  rm -rf "$1"
  cp -a "$work/case/update" "$1"
}

# The kills are spread over the run's time: the faster of two runs, since
# a busy machine slows one now and then.
took=
for copy in ref run; do
  fresh "$work/$copy"
  start=$(date +%s%N)
  (cd "$work/$copy" && "$qrv" "${qrvArgs[@]}" >/dev/null 2>&1)
  t=$(( ($(date +%s%N) - start) / 1000000 ))
  if [[ -z $took || $t -lt $took ]]; then took=$t; fi
done
echo "uninterrupted update (qrv ${qrvArgs[*]}) of $((dirs * secs)) securities: ${took} ms"

# True when file $1 is file $2 (before the run) with the rest of $3 (the
# reference, longer) written past its end: the day appended, the count not
# yet raised.
appendedPast() {
  local was ref now
  was=$(stat -c %s "$2") ref=$(stat -c %s "$3") now=$(stat -c %s "$1")
  [[ $now -eq $ref && $ref -gt $was ]] && cmp -s -n "$was" "$1" "$2" && cmp -s -i "$was" "$1" "$3"
}

# Data files of $1 that hold neither their bytes before the run nor the
# reference's, nor the first with the day appended past them, one line each.
torn() {
  (cd "$1/data" && find . -type f \( -name 'F*.DAT' -o -name 'F*.MWD' \)) | while read -r f; do
    cmp -s "$1/data/$f" "$work/case/update/data/$f" || cmp -s "$1/data/$f" "$work/ref/data/$f" ||
      appendedPast "$1/data/$f" "$work/case/update/data/$f" "$work/ref/data/$f" || echo "$f"
  done
}

bad=0
killed=0
for i in $(seq 1 "$kills"); do
  fresh "$work/run"
  delay=$(( RANDOM % (took > 0 ? took : 1) ))
  (cd "$work/run" && exec "$qrv" "${qrvArgs[@]}" >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))" 2>/dev/null || sleep 0
  if kill -KILL "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$pid" 2>/dev/null || true
  state=
  if [[ -n $wholeFiles ]]; then
    left=$(find "$work/run/data" -name '*.NEW' | wc -l)
    changed=$( (cd "$work/run/data" && find . -type f \( -name 'F*.DAT' -o -name 'F*.MWD' \)) | while read -r f; do
      cmp -s "$work/run/data/$f" "$work/case/update/data/$f" || echo "$f"; done | wc -l)
    broken=$(torn "$work/run")
    state=" ($changed files changed, $left left beside them"
    if [[ -n $broken ]]; then
      state="$state, TORN: $(echo "$broken" | head -3 | tr '\n' ' ')"
      bad=$((bad + 1))
    fi
    state="$state)"
  fi
  (cd "$work/run" && "$qrv" "${qrvArgs[@]}" >/dev/null 2>&1) || true
  leftover=$(find "$work/run/data" -name '*.NEW' | head -3)
  if [[ -n $leftover ]]; then
    echo "kill $i at ${delay} ms$state: LEFT after the rerun: $leftover"
    bad=$((bad + 1))
  elif diff -r -q "$work/ref/data" "$work/run/data" >/dev/null; then
    echo "kill $i at ${delay} ms$state: rerun gives the uninterrupted bytes"
  else
    echo "kill $i at ${delay} ms$state: DIFFERENT after the rerun"
    diff -r -q "$work/ref/data" "$work/run/data" | head -5 || true
    bad=$((bad + 1))
  fi
done
echo "$kills runs, $killed killed before they ended, $bad failing a check"
rm -rf "$work"
[[ $bad -eq 0 ]]
