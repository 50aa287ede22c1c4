#!/bin/sh
# Runs the fuzz targets of tests/fuzz/targets.txt with libFuzzer (clang),
# under AddressSanitizer and UndefinedBehaviorSanitizer, several at a time,
# each for the given time, and prints a summary.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [-o FOLDER] [TARGET...]
#
# SECONDS per target (default 600), JOBS targets at once (default 4), the
# output FOLDER (default build-fuzz/run): corpus/TARGET grows from the
# target's seeds and is kept from run to run, findings/TARGET holds each
# input that crashed, leaked, hung or tripped a sanitizer, logs/TARGET.log
# the fuzzer's own output. Without TARGET every target runs. The exit code
# is 1 when anything was found. A finding replays with
#   build-fuzz/tests/fuzz/fuzz_TARGET FILE
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)

SECONDS_EACH=600
JOBS=4
OUT="$ROOT/build-fuzz/run"
while getopts t:j:o: opt; do
  case $opt in
    t) SECONDS_EACH=$OPTARG ;;
    j) JOBS=$OPTARG ;;
    o) OUT=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $OUT in /*) ;; *) OUT="$ROOT/$OUT" ;; esac

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (apt-get install clang)"; exit 2; }

TARGETS=$(awk '!/^#/ && NF {print $1}' tests/fuzz/targets.txt)
[ $# -gt 0 ] && TARGETS="$*"

BUILD="$ROOT/build-fuzz"
CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_FUZZ=ON >/dev/null
BUILD_TARGETS=$(for t in $TARGETS; do printf 'fuzz_%s ' "$t"; done)
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $BUILD_TARGETS

mkdir -p "$OUT/corpus" "$OUT/findings" "$OUT/logs"
for t in $TARGETS; do
  mkdir -p "$OUT/corpus/$t" "$OUT/findings/$t"
  seeds=$(awk -v t="$t" '$1 == t {for (i = 3; i <= NF; ++i) print $i}' tests/fuzz/targets.txt)
  # The seeds are copied under names of their own path, so two seeds of
  # one name (every case's qrv.cnf) both stay.
  for pattern in $seeds; do
    for f in $pattern; do
      [ -f "$f" ] && cp "$f" "$OUT/corpus/$t/seed-$(echo "$f" | tr '/' '_')"
    done
  done
  [ -d "tests/fuzz/corpus/$t" ] && cp tests/fuzz/corpus/"$t"/* "$OUT/corpus/$t/"
done

# A target's working files go to memory where there is some to spare, in a
# folder of this run, removed at its end with whatever a crash left there.
BASE=${TMPDIR:-/tmp}
if [ -w /dev/shm ]; then BASE=/dev/shm; fi
export TMPDIR="$BASE/qrv-fuzz-run.$$"
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "Fuzzing $(echo "$TARGETS" | wc -w) targets, $SECONDS_EACH s each, $JOBS at a time; output in $OUT"
for t in $TARGETS; do echo "$t"; done | xargs -P "$JOBS" -I{} sh -c '
  t={}
  "$0/tests/fuzz/fuzz_$t" -max_total_time="$1" -timeout=25 -max_len=16384 -print_final_stats=1 \
      -dict="$2/tests/fuzz/files.dict" -artifact_prefix="$3/findings/$t/" "$3/corpus/$t" \
      >"$3/logs/$t.log" 2>&1 || echo "exit $?" >>"$3/logs/$t.log"
' "$BUILD" "$SECONDS_EACH" "$ROOT" "$OUT"

found=0
printf '\n%-22s %12s %8s %8s %8s  %s\n' target runs exec/s corpus cov findings
for t in $TARGETS; do
  log="$OUT/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corpus=$(find "$OUT/corpus/$t" -type f | wc -l)
  n=$(find "$OUT/findings/$t" -type f | wc -l)
  [ "$n" -gt 0 ] && found=1
  printf '%-22s %12s %8s %8s %8s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "$corpus" "${cov:-?}" "$n"
done
if [ $found -ne 0 ]; then
  echo "Findings (replay: $BUILD/tests/fuzz/fuzz_TARGET FILE):"
  find "$OUT/findings" -type f | sort
  exit 1
fi
echo "No findings."
