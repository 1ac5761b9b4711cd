#!/bin/sh
# The same commit gives the same packages and the same page, byte for byte,
# wherever it is checked out and built: two clones at paths of different
# lengths each run `make package package-arm64 web`, side by side, and what
# they made is compared: each architecture's .deb, .tar.gz and SHA256SUMS,
# the one-file page and the site folder.
# Usage: check_reproducible.sh SOURCE_DIR WORK_DIR JOBS
set -eu
source=$1
work=$2
jobs=$3
commit=$(git -C "$source" rev-parse HEAD)

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
first=$work/a/mceval
second=$work/another-place/further-down/mceval
for clone in "$first" "$second"; do
  git clone --quiet --no-hardlinks "$source" "$clone"
  git -C "$clone" checkout --quiet --detach "$commit"
done

# Each builds the program alone (no tests: they are not shipped), the arm64
# build and the page, with half the jobs, the two at once, the second as a builder who lets
# nobody else read their files.
build() {  # CLONE UMASK
  (umask "$2" && cd "$1" &&
    cmake --preset default -DMCEVAL_TESTS=OFF >"$1.log" 2>&1 &&
    make package JOBS=$(((jobs + 1) / 2)) >>"$1.log" 2>&1 &&
    ./tools/target-sysroot arm64 build-arm64-sysroot >>"$1.log" 2>&1 &&
    cmake --preset arm64 -DMCEVAL_TESTS=OFF >>"$1.log" 2>&1 &&
    make package-arm64 web JOBS=$(((jobs + 1) / 2)) >>"$1.log" 2>&1) || { cat "$1.log" >&2; return 1; }
}
build "$first" 022 & a=$!
build "$second" 077 & b=$!
status=0
wait $a || status=1
wait $b || status=1
[ $status -eq 0 ] || exit 1

for made in "$first"/build/SHA256SUMS "$first"/build/*.deb "$first"/build/*.tar.gz \
  "$first"/build-arm64/SHA256SUMS "$first"/build-arm64/*.deb "$first"/build-arm64/*.tar.gz \
  "$first"/build-web/mceval.html "$first"/build-web/site/*; do
  name=${made#"$first"/}
  [ -f "$second/$name" ] || { echo "$name was made in one clone only" >&2; status=1; continue; }
  cmp -s "$made" "$second/$name" && continue
  echo "$name differs between $first and $second:" >&2
  cmp -l "$made" "$second/$name" | head -5 >&2 || true
  status=1
done
[ "$(ls "$first/build-web/site")" = "$(ls "$second/build-web/site")" ] ||
  { echo "the site folders hold different files" >&2; status=1; }
# Nor does any of it name where it was built.
for made in "$first"/build/*.deb "$first"/build/*.tar.gz "$first"/build-arm64/*.deb "$first"/build-arm64/*.tar.gz \
  "$first"/build-web/mceval.html "$first"/build-web/site/*; do
  case $made in
    *.deb) contents() { dpkg-deb --fsys-tarfile "$made"; } ;;
    *.tar.gz) contents() { gzip -dc "$made"; } ;;
    *) contents() { cat "$made"; } ;;
  esac
  if contents | grep -aqF "$work"; then
    echo "${made#"$first"/} names the directory it was built in" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "the packages and the page of $commit are the same from both clones"
exit $status
