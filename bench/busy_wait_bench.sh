#!/bin/sh
# Runs epaper_busy_bench on the real-lgpio build under the kernel front door,
# with busy held for the panel's time and a 3 s full refresh, once waiting on
# edge events and once polling, REPEAT times each (default 3).
#   bench/busy_wait_bench.sh BUILD_DIR [REPEAT]
set -eu
build=$1 repeat=${2:-3}
bench=$build/bench/epaper_busy_bench
preload=$build/virtual/libepd_virtual_kernel.so
[ -x "$bench" ] || { echo "no $bench: configure with the real lgpio (CMAKE_PREFIX_PATH) and Google Benchmark" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for mode in auto polling; do
  i=0
  while [ "$i" -lt "$repeat" ]; do
    env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_MODEL LD_PRELOAD="$preload" \
      EPD_VIRTUAL_OUT="$out/$mode-$i" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=full=3000 \
      "$bench" "$mode" 3000 2>/dev/null
    i=$((i + 1))
  done
done
