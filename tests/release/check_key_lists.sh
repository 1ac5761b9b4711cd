#!/bin/sh
# The keys are listed three times, for three readers: by --help, in the
# README and in the man page. Each list is read back as "key|what it does"
# lines, wrapping and markup taken out, and the three must be the same.
# Usage: check_key_lists.sh PROGRAM README MAN_PAGE_SOURCE
set -eu
program=$1
readme=$2
man_page=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --help: after the "Keys" line up to a blank one; a key, two spaces or more,
# its meaning; a line that starts with spaces only goes on with the meaning.
"$program" --help | awk '
  /^Keys/ { on = 1; next }
  on && /^$/ { exit }
  on && /^  [^ ]/ {
    if (key != "") print key "|" what
    line = substr($0, 3)
    split(line, parts, /  +/)
    key = parts[1]
    what = substr(line, length(key) + 1)
    sub(/^ +/, "", what)
    next
  }
  on { sub(/^ +/, ""); what = what " " $0 }
  END { if (key != "") print key "|" what }
' > "$work/help"

# The README: the rows of the table whose header is "| key |".
awk '
  /^\| key \|/ { on = 1; getline; next }
  on && !/^\|/ { exit }
  on {
    gsub(/`/, "")
    n = split($0, cells, /\|/)
    key = cells[2]; what = cells[3]
    sub(/^ +/, "", key); sub(/ +$/, "", key)
    sub(/^ +/, "", what); sub(/ +$/, "", what)
    print key "|" what
  }
' "$readme" > "$work/readme"

# The man page's source: in its KEYS section, each .TP's .B tag and the
# text lines after it.
awk '
  /^\.SH KEYS/ { on = 1; next }
  on && /^\.SH/ { exit }
  on && /^\.TP/ { if (key != "") print key "|" what; key = ""; what = ""; tag = 1; next }
  on && tag {
    key = $0
    sub(/^\.B /, "", key); gsub(/"/, "", key); gsub(/\\-/, "-", key)
    tag = 0
    next
  }
  on && key != "" { gsub(/\\-/, "-"); what = what == "" ? $0 : what " " $0 }
  END { if (key != "") print key "|" what }
' "$man_page" > "$work/man"

[ -s "$work/help" ] || { echo "no key list in --help" >&2; exit 1; }
status=0
for other in readme man; do
  if ! diff -u "$work/help" "$work/$other" >&2; then
    echo "the key list in $other differs from --help's (above: - --help, + $other)" >&2
    status=1
  fi
done
exit $status
