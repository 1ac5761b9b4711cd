#!/bin/sh
# The package installer: without root or sudo it names every missing
# package in one apt-get line and installs nothing; as root, two installers
# started side by side for the same package install it once, one after the
# other (make runs recipes side by side, and apt refuses a second install
# while one runs).
# Usage: check_need_packages.sh NEED_PACKAGES
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A copy where any user may read it, run from there: the checkout may be
# in a home another user cannot enter.
chmod 755 "$dir"
cp "$1" "$dir/need-packages"
need_packages=$dir/need-packages
cd "$dir"
status=0

# Without the right to install.
if [ "$(id -u)" -eq 0 ]; then
  unprivileged="setpriv --reuid=65534 --regid=65534 --clear-groups"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  echo "skipped: this user may install with sudo, so the refusal cannot be seen"
  exit 77
else
  unprivileged=""
fi
if $unprivileged sh "$need_packages" first=/nonexistent/a present=/ second=/nonexistent/b \
  >"$dir/out" 2>"$dir/err"; then
  echo "without the right to install, it succeeded" >&2
  status=1
fi
grep -qx "install them with: sudo apt-get install first second" "$dir/err" ||
  { echo "not the one install line naming every missing package:" >&2; cat "$dir/err" >&2; status=1; }
[ -s "$dir/out" ] && { echo "printed on standard output:" >&2; cat "$dir/out" >&2; status=1; }

[ "$(id -u)" -eq 0 ] || { echo "the side-by-side installs are tried only as root"; exit $status; }

# Side by side, with an apt-get that records its calls and "installs" by
# making the package's file, once the test lets it go on.
mkdir "$dir/bin" "$dir/files"
cat >"$dir/bin/apt-get" <<FAKE
#!/bin/sh
for a in "\$@"; do [ "\$a" = install ] && break; done
[ "\$a" = install ] || exit 0
mkdir "$dir/busy" 2>/dev/null || echo "two installs at once" >>"$dir/faults"
echo call >>"$dir/calls"
while [ ! -e "$dir/go" ] && [ ! -e "$dir/faults" ]; do sleep 0.05; done
: >"$dir/files/tool"
rmdir "$dir/busy" 2>/dev/null || true
FAKE
chmod +x "$dir/bin/apt-get"
install() { PATH="$dir/bin:$PATH" MCEVAL_PACKAGES_LOCK="$dir/lock" sh "$need_packages" tool="$dir/files/tool" >/dev/null; }

# Waits until the function CONDITION is true, for a generous while.
await() {  # CONDITION
  tries=0
  until "$1"; do
    tries=$((tries + 1))
    [ $tries -lt 2400 ] || { echo "gave up waiting for: $1" >&2; return 1; }
    sleep 0.05
  done
}
# shellcheck disable=SC2317 # called through await
first_installs() { [ -d "$dir/busy" ]; }
# The second installer waits for the lock (a flock process of its own), or
# has gone on to install beside the first.
# shellcheck disable=SC2317 # called through await
second_waits() {
  [ -e "$dir/faults" ] && return 0
  for cmdline in /proc/[0-9]*/cmdline; do
    [ "$(tr '\0' ' ' 2>/dev/null <"$cmdline")" = "flock 9 " ] && return 0
  done
  return 1
}

install & first=$!
await first_installs || status=1
install & second=$!
await second_waits || status=1
: >"$dir/go"
wait $first || { echo "the first install failed" >&2; status=1; }
wait $second || { echo "the second install failed" >&2; status=1; }
[ -e "$dir/faults" ] && { cat "$dir/faults" >&2; status=1; }
calls=$(wc -l <"$dir/calls")
[ "$calls" -eq 1 ] || { echo "apt-get install ran $calls times for one package" >&2; status=1; }
exit $status
