#!/bin/sh
# make deb: builds the Debian package qrv from a clean copy of the tree.
#   make-deb.sh WORK OUT
# The copy (the files git knows, as they are now in the working tree, or
# the whole tree less its build folders outside git) goes to WORK/qrv-VERSION,
# where the packaging tools build and stage; the tree itself gets no
# program and no staging folder. The .deb is copied to OUT, and lintian
# checks it (an error fails the build).
set -e
work=$1
out=$2
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
version=$(sed -n '1s/^qrv (\([^)]*\)).*/\1/p' debian/changelog)
src="$work/qrv-$version"
rm -rf "$work"
mkdir -p "$src" "$out"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files, less those deleted but not yet committed.
  git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done; true' sh |
    tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude=./build --exclude='./build-*' --exclude=./run -cf - . | tar -xf - -C "$src"
fi
# The tests ran with `make test`; the package build only builds.
(cd "$src" && DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" DEB_BUILD_PROFILES=nocheck \
  dpkg-buildpackage -b -us -uc)
cp "$work"/qrv_"$version"_*.deb "$out"/
rm -rf "$src"
echo "Built: $(ls "$out"/qrv_"$version"_*.deb)"
lintian --info "$work"/qrv_"$version"_*.changes
