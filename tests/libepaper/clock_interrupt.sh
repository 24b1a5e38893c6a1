#!/bin/sh
# Ctrl-C stops the clock after the refresh in progress, with the panel asleep:
# a modelled clock that runs until stopped gets SIGINT once its third refresh
# is out, and must end with status 130, its last line "stopped: panel asleep"
# and the board's closing line saying the panel is asleep.
#   clock_interrupt.sh CLOCK WORK_DIR
set -u
clock=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_TIMING EPD_VIRTUAL_OUT="$work/out" TZ=UTC \
  "$clock" --start 2026-12-26T09:59 >"$work/stdout" 2>"$work/stderr" &
pid=$!
tries=0
while [ ! -f "$work/out/refresh-003.png" ] && [ "$tries" -lt 3000 ]; do
  sleep 0.01
  tries=$((tries + 1))
done
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || { echo "exit status $status, not 130"; cat "$work/stderr"; exit 1; }
[ "$(tail -n 1 "$work/stdout")" = "stopped: panel asleep" ] || { echo "last line: $(tail -n 1 "$work/stdout")"; exit 1; }
grep -q "^end .*asleep=yes" "$work/out/wire.log" || { echo "wire.log: $(tail -n 1 "$work/out/wire.log")"; exit 1; }
grep -q "^violation" "$work/out/wire.log" && { echo "violations in wire.log"; exit 1; }
echo "clock stopped by SIGINT after $(ls "$work/out" | grep -c '^refresh-') refreshes, panel asleep"
