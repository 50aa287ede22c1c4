#!/bin/sh
# The README's main job: a day's update of the bundled example.
#
# Copies examples/ into run/ (the example itself stays as shipped), gives
# each capture the time it was captured (a checkout or a copy would date
# its files today, and screens that show only a time of day take their
# date from the file), then runs two batch updates as cron would: the
# CompuServe capture of Monday 21 December 2026, and the GEnie capture of
# Tuesday. After each it shows the activity report; at the end it says
# where the day's page qrv.html is. Works with and without a terminal.
set -e
qrv="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
top="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$top/run"
mkdir -p "$top/run"
cp -R "$top/examples/." "$top/run/"
cd "$top/run"
touch -d '2026-12-21 16:05' 1221A.CIS
touch -d '2026-12-22 18:00' 1222.GEN

day() {
  echo
  echo "=== qrv $1   ($2)"
  echo
  # Plain lines, as from cron or a script; in a terminal the run would
  # draw its windows instead.
  status=0
  "$qrv" "$1" </dev/null | cat || status=$?
  echo
  echo "--- qrv.rpt"
  tr -d '\r\f' < qrv.rpt
}

day 1221A.CIS "CompuServe Basic Quotes of Monday 21 December 2026"
day 1222.GEN "GEnie closing quotes of Tuesday 22 December 2026"
echo
echo "The day's page of the last run, with its charts: $top/run/qrv.html"
echo "(open it in a browser: file://$top/run/qrv.html)"
echo "The data directory is run/data; run 'cd run && ../build/qrv -r' for a"
echo "reports-only run, or '../build/qrv' for the menus."
