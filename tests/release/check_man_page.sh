#!/bin/sh
# The man page renders without a warning from either formatter, carries the
# version in its header and has the sections a reader looks for.
# Usage: check_man_page.sh PAGE VERSION
set -eu
page=$1
version=$2
fail() { echo "$page: $*" >&2; exit 1; }

lint=$(mandoc -Tlint -Wall "$page" 2>&1) || fail "mandoc -Tlint: $lint"
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff: $warnings"
[ -z "$warnings" ] || fail "groff: $warnings"

rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
printf '%s\n' "$rendered" | grep -q "mceval $version" || fail "no 'mceval $version' in the header"
for section in NAME SYNOPSIS DESCRIPTION "ADVICE SCREENS" TERMINAL ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  printf '%s\n' "$rendered" | grep -qx "$section" || fail "no section $section"
done
