#!/bin/sh
# What the packages hold, what the .deb says of itself, and their checksums.
# Usage: check_package.sh DEB TARBALL VERSION ARCHITECTURE ROOT CHANGELOG
set -eu
deb=$1
tarball=$2
version=$3
architecture=$4
root=$5
changelog=$6
fail() { echo "$*" >&2; exit 1; }

# The unpacked .deb: the program, the man page gzipped, the documentation.
[ -x "$root/usr/bin/mceval" ] || fail "no /usr/bin/mceval"
gzip -t "$root/usr/share/man/man1/mceval.1.gz" || fail "the man page is not gzipped"
zcat "$root/usr/share/man/man1/mceval.1.gz" | grep -q "^\.TH MCEVAL 1 .*\"mceval $version\"" ||
  fail "the packaged man page does not carry $version"
[ -f "$root/usr/share/doc/mceval/README.md" ] || fail "no README in /usr/share/doc/mceval"
[ -f "$root/usr/share/doc/mceval/LICENSE" ] || fail "no LICENSE in /usr/share/doc/mceval"
# Debian's copyright file names the licence of the program and of what is
# linked into it; the changelog's top entry is this version's.
copyright=$root/usr/share/doc/mceval/copyright
[ "$(sed -n 1p "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable form"
grep -qx "License: MIT" "$copyright" || fail "the copyright file names no MIT licence"
grep -q "libvterm" "$copyright" || fail "the copyright file does not name libvterm, which is linked in"
[ "$(dpkg-parsechangelog -l "$changelog" -SVersion)" = "$version" ] ||
  fail "$changelog: its top entry is $(dpkg-parsechangelog -l "$changelog" -SVersion), not $version"
zcat "$root/usr/share/doc/mceval/changelog.gz" | cmp -s - "$changelog" || fail "the packaged changelog is not $changelog"

# Its control fields: the version, the C library as the only dependency, a
# summary line and a paragraph.
[ "$(dpkg-deb -f "$deb" Package)" = mceval ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "architecture $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" | grep -Eqx 'libc6( \(>= [0-9.]+\))?' || fail "Depends: $depends"
description=$(dpkg-deb -f "$deb" Description)
summary=$(printf '%s\n' "$description" | sed -n 1p)
[ -n "$summary" ] || fail "no summary line"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no paragraph under the summary: $description"
printf '%s\n' "$description" | awk 'length($0) > 80 { exit 1 }' || fail "description lines wider than 80 columns"

# The archive of the installed tree holds the same files, owned by root.
listing=$(tar -tzf "$tarball") || fail "cannot read $tarball"
for file in bin/mceval share/man/man1/mceval.1.gz share/doc/mceval/README.md share/doc/mceval/LICENSE \
  share/doc/mceval/copyright share/doc/mceval/changelog.gz; do
  printf '%s\n' "$listing" | grep -q "/$file\$" || fail "$tarball lacks $file"
done
owners=$(tar --numeric-owner -tvzf "$tarball" | awk '{ print $2 }' | sort -u)
[ "$owners" = "0/0" ] || fail "$tarball: members owned by $owners"

# SHA256SUMS beside them names both, as they are.
directory=$(dirname "$deb")
(cd "$directory" && sha256sum --quiet -c SHA256SUMS) || fail "$directory/SHA256SUMS does not check"
for package in "$deb" "$tarball"; do
  grep -q "  $(basename "$package")\$" "$directory/SHA256SUMS" || fail "SHA256SUMS does not name $package"
done
