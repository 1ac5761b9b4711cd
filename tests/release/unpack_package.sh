#!/bin/sh
# Builds the packages in BUILD_DIR and unpacks the .deb into ROOT, as dpkg
# would install it, without installing it.
# Usage: unpack_package.sh BUILD_DIR DEB ROOT
set -eu
build=$1
deb=$2
root=$3
(umask 022 && cd "$build" && cpack >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
