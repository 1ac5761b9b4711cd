#!/bin/sh
# The program uses the calls the build chose: ppoll and pipe2, or their
# plain POSIX fallbacks where they are missing or the fallbacks are forced.
# Usage: check_system_calls.sh NM PROGRAM 1|0
set -eu
nm=$1
program=$2
expected=$3
imports=$("$nm" -u "$program")
for call in ppoll pipe2; do
  if printf '%s\n' "$imports" | grep -q "^ *U $call\\>"; then found=1; else found=0; fi
  [ "$found" = "$expected" ] || {
    echo "$program: $call imported: $found, expected $expected" >&2
    exit 1
  }
done
