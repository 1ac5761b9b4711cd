#!/bin/sh
# Builds the packages in BUILD_DIR and unpacks the .deb into ROOT, as dpkg
# would install it, without installing it.
# Usage: unpack_package.sh BUILD_DIR VERSION ROOT
set -eu
build=$1
version=$2
root=$3
(cd "$build" && cpack >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$build/mceval_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }
rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
