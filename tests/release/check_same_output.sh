#!/bin/sh
# Another architecture's build writes what this machine's does, byte for
# byte: every screen of the dialogue (the table, each of the 32 answers'
# advice, the way back to the menu), --help and --version, with the same exit
# status, on pipes under a UTF-8 locale and under the C locale.
# Usage: check_same_output.sh PROGRAM OTHER_PROGRAM
set -eu
program=$1
other=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The table and back, then each combination of five answers and back.
keys=$work/keys
printf '1n' >"$keys"
for a in 0 1; do for b in 0 1; do for c in 0 1; do for d in 0 1; do for e in 0 1; do
  printf '2%s\r%s\r%s\r%s\r%sm' $a $b $c $d $e >>"$keys"
done; done; done; done; done

status=0
run() {  # NAME PROGRAM LANG ARGUMENTS...
  name=$1 what=$2 lang=$3
  shift 3
  code=0
  env -i PATH=/usr/bin:/bin HOME="$work" LANG="$lang" "$what" "$@" <"$keys" >"$work/$name.out" 2>"$work/$name.err" ||
    code=$?
  echo "$code" >"$work/$name.status"
}
for lang in C.UTF-8 C; do
  for arguments in "" --help --version; do
    # shellcheck disable=SC2086
    run this "$program" "$lang" $arguments
    # shellcheck disable=SC2086
    run other "$other" "$lang" $arguments
    for part in out err status; do
      cmp -s "$work/this.$part" "$work/other.$part" && continue
      echo "LANG=$lang ${arguments:-(the dialogue)}: the $part differs:" >&2
      cmp "$work/this.$part" "$work/other.$part" >&2 || true
      status=1
    done
    [ -s "$work/this.out" ] || { echo "LANG=$lang ${arguments:-(the dialogue)}: no output" >&2; status=1; }
  done
done
exit $status
