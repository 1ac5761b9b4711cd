#!/bin/sh
# The README names every Debian package make test installs, so that a
# newcomer without root sees the whole list before running it.
# Usage: check_packages_documented.sh SOURCE_DIR README
set -eu
packages=$(make -s --no-print-directory -C "$1" test-packages)
[ -n "$packages" ] || { echo "make test-packages named no package" >&2; exit 1; }
# The README's words, one a line, code marks and punctuation taken off.
words=$(tr -s ' `,;:()\t' '\n' <"$2")
status=0
for package in $packages; do
  printf '%s\n' "$words" | grep -qxF -- "$package" || { echo "the README does not name $package" >&2; status=1; }
done
exit $status
