#!/bin/sh
# The program sleeps with the primitive the build chose: clock_nanosleep, or
# the nanosleep loop where it is missing or the loop is forced.
# Usage: check_sleep_primitive.sh NM PROGRAM 1|0
set -eu
nm=$1
program=$2
expected=$3
imports=$("$nm" -u "$program")
if printf '%s\n' "$imports" | grep -q '\<clock_nanosleep\>'; then found=1; else found=0; fi
[ "$found" = "$expected" ] || {
  echo "$program: clock_nanosleep imported: $found, expected $expected" >&2
  exit 1
}
