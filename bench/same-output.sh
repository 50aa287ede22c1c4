#!/usr/bin/env bash
# Two builds of qrv on copies of one case, compared in everything they
# write: a change made for speed must not change one byte of the output.
#
#   bench/same-output.sh OLD_QRV NEW_QRV CASE [QUOTES] [QRV ARGUMENTS...]
#
# CASE is an update folder (qrv.cnf, data directories, the symbol index if
# any; e.g. CASE/pristine of bench/run-update-bench.sh -k); QUOTES, when
# given and not "", is copied into each copy as QRVASC.PRN. Each build runs
# in its own copy (arguments default to -s) under a frozen clock
# (libfaketime), and the two copies are compared: the console output (the
# run's time taken out), qrv.rpt, qrv.html, every data file and the symbol
# index. Prints SAME, or the differences and where the copies are kept.
# Exit code 0 when the same, 1 otherwise.
set -u
[[ $# -ge 3 ]] || { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
old=$1 new=$2 case=$3 quotes=${4:-}
shift $(( $# >= 4 ? 4 : 3 ))
faketimeLib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
[[ -n $faketimeLib ]] || { echo "libfaketime is not installed" >&2; exit 2; }
w=$(mktemp -d "${TMPDIR:-/tmp}/same-output.XXXX")
for side in old new; do
  exe=$old
  [[ $side == new ]] && exe=$new
  case $exe in /*) ;; *) exe=$PWD/$exe ;; esac
  cp -a "$case" "$w/$side"
  [[ -n $quotes ]] && cp "$quotes" "$w/$side/QRVASC.PRN"
  (cd "$w/$side" && LD_PRELOAD=$faketimeLib FAKETIME='@2026-12-31 12:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 \
    "$exe" "${@:--s}" >"$w/$side.out" 2>&1; echo "exit $?" >>"$w/$side.out")
done
sed -i 's/The run took [0-9.]* seconds//' "$w/old.out" "$w/new.out"
if diff -r -q "$w/old" "$w/new" >/dev/null && cmp -s "$w/old.out" "$w/new.out"; then
  echo "SAME ($(wc -l <"$w/new.out") console lines)"
  rm -rf "$w"
  exit 0
fi
echo "DIFFER (kept in $w):"
diff -r -q "$w/old" "$w/new" | head
cmp "$w/old.out" "$w/new.out"
exit 1
