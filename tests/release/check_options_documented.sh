#!/bin/sh
# Every option --help lists is in the man page and the README too.
# Usage: check_options_documented.sh PROGRAM MAN_PAGE_SOURCE README
set -eu
program=$1
page=$2
readme=$3
options=$("$program" --help | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
[ -n "$options" ] || { echo "$program --help lists no option" >&2; exit 1; }
for option in $options; do
  sed 's/\\-/-/g' "$page" | grep -q -- "$option" || { echo "$page: no $option" >&2; exit 1; }
  grep -q -- "$option" "$readme" || { echo "$readme: no $option" >&2; exit 1; }
done
