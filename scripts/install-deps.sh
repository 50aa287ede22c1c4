#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is missing
# (libfaketime pins the date of the golden whole-program cases; groff checks
# that the man page renders without a warning; chromium and python3-html5lib
# open and parse the day's page qrv.html; libcurl4-openssl-dev is the web
# download's HTTP, openssl makes its tests' certificates and python3 runs
# their quote site).
set -e
PKGS="build-essential cmake pkg-config libncurses-dev libfmt-dev libgtest-dev libgmock-dev tmux libfaketime faketime groff-base chromium python3-html5lib libcurl4-openssl-dev openssl python3"
# The fuzz targets need clang and its libFuzzer runtime (make fuzz only).
if [ -n "$QRV_WITH_CLANG" ]; then PKGS="$PKGS clang libclang-rt-14-dev"; fi
# The Debian package's tools (make deb only).
if [ -n "$QRV_WITH_DEB" ]; then PKGS="$PKGS debhelper dpkg-dev fakeroot lintian"; fi
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $missing
