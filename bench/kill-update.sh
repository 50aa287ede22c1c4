#!/usr/bin/env bash
# Crash safety of the daily update under SIGKILL.
#
#   bench/kill-update.sh [-b BUILD] [-w WORK] [-n KILLS] [-d DIRS] [-s SECURITIES] [-r RECORDS] [-f]
#
# Generates a case (DIRS MetaStock directories of SECURITIES securities with
# RECORDS days each, the symbol index as the previous day's run left it,
# and one new day for every security), runs one uninterrupted `qrv -s` on a
# copy for the reference bytes and its time, then KILLS times (50): a fresh
# copy, `qrv -s` killed with SIGKILL at a random moment within that time, a
# rerun of the same update, and a byte-for-byte comparison of every data
# file with the reference. With -f the case has no symbol index, so the
# run is a first run: every file is verified whole and rewritten from its
# first record, and the kills land inside those rewrites. Exit code 0 when
# every rerun gave the reference's bytes, 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
work=${TMPDIR:-/tmp}/qrv-kill-update
kills=50
dirs=10
secs=100
records=1000
noIndex=
while getopts "b:w:n:d:s:r:fh" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    w) work=$OPTARG ;;
    n) kills=$OPTARG ;;
    d) dirs=$OPTARG ;;
    s) secs=$OPTARG ;;
    r) records=$OPTARG ;;
    f) noIndex=--no-index ;;
    *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
qrv=$build/qrv
gen=$build/bench/bench_update_bench_gen
[[ -x $gen && -x $qrv ]] || cmake --build "$build" --target qrv bench_update_bench_gen >/dev/null

rm -rf "$work"
mkdir -p "$work"
"$gen" $noIndex "$work/case" "$dirs" "$secs" "$records" 1 >/dev/null
cp "$work/case/quotes/DAY1.PRN" "$work/case/update/QRVASC.PRN"
cp "$here/data/QRV.HLP" "$work/case/update/"

fresh() {  # fresh copy of the case in $1
  rm -rf "$1"
  cp -a "$work/case/update" "$1"
}

fresh "$work/ref"
start=$(date +%s%N)
(cd "$work/ref" && "$qrv" -s >/dev/null 2>&1)
took=$(( ($(date +%s%N) - start) / 1000000 ))
echo "uninterrupted update of $((dirs * secs)) securities: ${took} ms"

bad=0
killed=0
for i in $(seq 1 "$kills"); do
  fresh "$work/run"
  delay=$(( RANDOM % (took > 0 ? took : 1) ))
  (cd "$work/run" && exec "$qrv" -s >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '0.%03d' "$delay")" 2>/dev/null || sleep 0
  if kill -KILL "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
  wait "$pid" 2>/dev/null || true
  (cd "$work/run" && "$qrv" -s >/dev/null 2>&1) || true
  if diff -r -q "$work/ref/data" "$work/run/data" >/dev/null; then
    echo "kill $i at ${delay} ms: rerun gives the uninterrupted bytes"
  else
    echo "kill $i at ${delay} ms: DIFFERENT after the rerun"
    diff -r -q "$work/ref/data" "$work/run/data" | head -5
    bad=$((bad + 1))
  fi
done
echo "$kills runs, $killed killed before they ended, $bad differing after the rerun"
rm -rf "$work"
[[ $bad -eq 0 ]]
