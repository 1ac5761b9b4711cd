#!/bin/sh
# make run, in a pseudo-terminal as a user's terminal would be: the opening
# menu comes, with its prompt, and 3 leaves it with status 0.
# Usage: check_run_shows_menu.sh PROJECT_DIR
set -eu
cd "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/keys"
# script(1) gives make and the program a pseudo-terminal of their own; what
# is typed comes through the FIFO, what they show goes to a file.
script -qefc 'make -s run' /dev/null <"$dir/keys" >"$dir/shown" 2>&1 &
run=$!
exec 3>"$dir/keys"

# make run may have the program to build first: a generous while.
tries=0
until grep -q '番号(半角小文字)を入力' "$dir/shown"; do
  tries=$((tries + 1))
  if ! kill -0 $run 2>/dev/null || [ $tries -gt 12000 ]; then
    echo "make run did not show the menu; it showed:" >&2
    tail -c 2000 "$dir/shown" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q 'ＭＯＴＯＲ　ＣＹＣＬＥ操縦・安定性の試験' "$dir/shown" ||
  { echo "the menu came without its title" >&2; exit 1; }
printf 3 >&3
status=0
wait $run || status=$?
exec 3>&-
[ $status -eq 0 ] || { echo "make run ended with status $status after 3" >&2; exit 1; }
echo "make run showed the menu and ended with 3"
