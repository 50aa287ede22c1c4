#!/bin/sh
# make uninstall: removes what `make install` with the same PREFIX and
# DESTDIR puts in place, and nothing else.
#   uninstall.sh BUILD PREFIX DESTDIR [JOBS]
# The list is taken from the install rules themselves, by installing into an
# empty staging folder of the build tree, so it cannot drift from them and
# needs no record of an earlier install. Of the folders only the program's
# own (its data and its documentation) are removed, and only when empty.
set -e
build=$1
prefix=$2
destdir=$3
jobs=${4:-2}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$jobs" --target qrv >/dev/null
stage="$(cd "$build" && pwd)/uninstall-list"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
root="$stage$prefix"
find "$root" ! -type d | while IFS= read -r f; do
  target="$destdir$prefix/${f#"$root"/}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    echo "-- Removing: $target"
    rm -f "$target"
  fi
done
for own in share/qrv share/doc/qrv; do
  [ -d "$root/$own" ] || continue
  find "$root/$own" -depth -type d | while IFS= read -r d; do
    rmdir "$destdir$prefix/${d#"$root"/}" 2>/dev/null || true
  done
done
rm -rf "$stage"
