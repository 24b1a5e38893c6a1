#!/bin/sh
# Runs epaper_transfer_bench on the real-lgpio build under the kernel front
# door: the ioctls and CPU time of libepaper's full and partial refreshes,
# REPEAT runs of each (default 20).
#   bench/spi_transfer_bench.sh BUILD_DIR [REPEAT]
set -eu
build=$1 repeat=${2:-20}
bench=$build/bench/epaper_transfer_bench
preload=$build/virtual/libepd_virtual_kernel.so
[ -x "$bench" ] || { echo "no $bench: configure with the real lgpio (CMAKE_PREFIX_PATH) and EPD_BUILD_BENCH" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_CALLS -u EPD_VIRTUAL_MODEL -u EPD_VIRTUAL_TIMING \
  -u EPD_VIRTUAL_SPI_BUFSIZ LD_PRELOAD="$preload" EPD_VIRTUAL_OUT="$out/out" "$bench" "$repeat" 2>/dev/null
