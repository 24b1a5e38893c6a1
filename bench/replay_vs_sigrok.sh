#!/usr/bin/env bash
# epaper_replay against sigrok-cli's SPI decoder on the same capture, side by
# side in one run: the virtual board's trace of epaper_demo_wiringpi (about
# 20 MB of VCD), read by epaper_replay (the whole replay: decoding, the panel
# model, wire.log and the PNGs) and by sigrok-cli with its VCD import's
# compress option and its SPI decoder (bytes only). Each is run REPEAT times
# (default 3); the best wall times and their ratio are printed.
#   bench/replay_vs_sigrok.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-$build/bench-replay}
repeat=${REPEAT:-3}
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is not installed (apt-get install sigrok-cli)" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_MODEL -u EPD_VIRTUAL_DURATIONS -u EPD_VIRTUAL_TIMING -u EPD_VIRTUAL_CALLS \
  -u EPD_VIRTUAL_INTERRUPT EPD_VIRTUAL_OUT="$work/run" EPD_VIRTUAL_VCD="$work/wiringpi.vcd" \
  "$build/virtual/epaper_demo_wiringpi" >/dev/null 2>&1
bytes=$(stat -c %s "$work/wiringpi.vcd")

# The best of $repeat wall times of a command, in ms.
best_ms() {
  local best=
  for _ in $(seq "$repeat"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    local ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

replay_ms=$(best_ms "$build/epaper_replay" --out "$work/replay" "$work/wiringpi.vcd")
sigrok_ms=$(best_ms sigrok-cli -I vcd:compress=1000 -i "$work/wiringpi.vcd" \
  -P spi:clk=SCLK:mosi=MOSI:cs=CS:cpol=0:cpha=0:bitorder=msb-first:wordsize=8 -A spi=mosi-data)
replayed=$(grep -cE '^(cmd|data) ' "$work/replay/wire.log")
decoded=$(sigrok-cli -I vcd:compress=1000 -i "$work/wiringpi.vcd" \
  -P spi:clk=SCLK:mosi=MOSI:cs=CS:cpol=0:cpha=0:bitorder=msb-first:wordsize=8 -A spi=mosi-data 2>/dev/null | wc -l)
echo "capture: $work/wiringpi.vcd, $bytes bytes"
echo "epaper_replay: ${replay_ms} ms ($replayed bytes decoded, the model run, wire.log and PNGs written)"
echo "sigrok-cli SPI decoder: ${sigrok_ms} ms ($decoded bytes decoded)"
awk -v r="$replay_ms" -v s="$sigrok_ms" 'BEGIN { printf "epaper_replay is %.1f times as fast\n", s / (r > 0 ? r : 1) }'
