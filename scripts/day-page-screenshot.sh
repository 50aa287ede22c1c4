#!/bin/sh
# Makes doc/day-page.png, the README's picture of the day's page: the
# bundled example's Monday (the CompuServe capture of 21 December 2026)
# updated in a scratch folder, its qrv.html drawn by headless Chromium.
# The run's clock is pinned to that evening (faketime), so the picture
# only changes when the page does.
#   scripts/day-page-screenshot.sh [build/qrv]
set -e
top="$(cd "$(dirname "$0")/.." && pwd)"
qrv="${1:-$top/build/qrv}"
qrv="$(cd "$(dirname "$qrv")" && pwd)/$(basename "$qrv")"
out="$top/doc/day-page.png"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$top/examples/." "$work/"
touch -d '2026-12-21 16:05' "$work/1221A.CIS"
if command -v faketime >/dev/null 2>&1; then
  (cd "$work" && TZ=UTC0 faketime '2026-12-21 18:00:00' "$qrv" 1221A.CIS </dev/null >/dev/null)
else
  (cd "$work" && "$qrv" 1221A.CIS </dev/null >/dev/null)
fi
browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -z "$browser" ]; then
  echo "chromium is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# The browser makes no request of its own; the page names nothing outside it.
HOME="$work" "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --disable-default-apps --disable-extensions --hide-scrollbars \
  --user-data-dir="$work/profile" --window-size=1100,1900 \
  --screenshot="$out" "file://$work/qrv.html" >/dev/null 2>&1
echo "Wrote $out"
