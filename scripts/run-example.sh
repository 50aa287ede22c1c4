#!/bin/sh
# Starts qrv in run/, a fresh copy of examples/, with QRV.HLP beside it.
set -e
qrv="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
top="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$top/run"
mkdir -p "$top/run"
cp -R "$top/examples/." "$top/run/"
cd "$top/run"
exec "$qrv"
