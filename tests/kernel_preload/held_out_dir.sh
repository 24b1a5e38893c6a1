#!/bin/sh
# held_out_dir.sh DIR COMMAND...: runs COMMAND, a program under the kernel
# front door, with EPD_VIRTUAL_OUT=DIR while another process holds DIR's lock,
# as a second run into a directory in use finds it. The program must end as
# it does alone (status 0), say in one line that another run holds DIR, end
# its summary with "no files written (DIR: another run holds it)", and leave
# nothing in DIR.
set -u
dir=$1
shift
rm -rf "$dir" "$dir.stderr"
mkdir -p "$dir"
EPD_VIRTUAL_OUT=$dir flock -o "$dir/.virtual-board.lock" "$@" 2>"$dir.stderr"
status=$?
fail() {
  echo "$1"
  cat "$dir.stderr"
  exit 1
}
[ "$status" -eq 0 ] || fail "exit $status"
grep -qxF "virtual board: $dir: another run holds it; no files written there" "$dir.stderr" ||
  fail "no line saying that another run holds $dir"
tail -n 1 "$dir.stderr" | grep -qF "; no files written ($dir: another run holds it)" || fail "summary"
left=$(ls -A "$dir")
[ "$left" = ".virtual-board.lock" ] || fail "left in $dir: $left"
echo "ok: nothing written in $dir"
