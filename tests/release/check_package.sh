#!/bin/sh
# What the packages hold and what the .deb says of itself.
# Usage: check_package.sh BUILD_DIR VERSION ROOT
set -eu
build=$1
version=$2
root=$3
deb=$build/mceval_${version}_$(dpkg --print-architecture).deb
fail() { echo "$*" >&2; exit 1; }

# The unpacked .deb: the program, the man page gzipped, the documentation.
[ -x "$root/usr/bin/mceval" ] || fail "no /usr/bin/mceval"
gzip -t "$root/usr/share/man/man1/mceval.1.gz" || fail "the man page is not gzipped"
zcat "$root/usr/share/man/man1/mceval.1.gz" | grep -q "^\.TH MCEVAL 1 .*\"mceval $version\"" ||
  fail "the packaged man page does not carry $version"
[ -f "$root/usr/share/doc/mceval/README.md" ] || fail "no README in /usr/share/doc/mceval"
[ -f "$root/usr/share/doc/mceval/LICENSE" ] || fail "no LICENSE in /usr/share/doc/mceval"

# Its control fields: the version, the C library as the only dependency, a
# summary line and a paragraph.
[ "$(dpkg-deb -f "$deb" Package)" = mceval ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" | grep -Eqx 'libc6( \(>= [0-9.]+\))?' || fail "Depends: $depends"
description=$(dpkg-deb -f "$deb" Description)
summary=$(printf '%s\n' "$description" | sed -n 1p)
[ -n "$summary" ] || fail "no summary line"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no paragraph under the summary: $description"
printf '%s\n' "$description" | awk 'length($0) > 80 { exit 1 }' || fail "description lines wider than 80 columns"

# The archive of the installed tree holds the same files.
tarball=$build/mceval-$version-$(uname -s)-$(uname -m).tar.gz
listing=$(tar -tzf "$tarball") || fail "cannot read $tarball"
for file in bin/mceval share/man/man1/mceval.1.gz share/doc/mceval/README.md share/doc/mceval/LICENSE; do
  printf '%s\n' "$listing" | grep -q "/$file\$" || fail "$tarball lacks $file"
done
