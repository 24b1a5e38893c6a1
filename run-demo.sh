#!/usr/bin/env bash
# Builds every program of the manual (the demos, epaper_show, epaper_doctor
# and the clock on the virtual board, epaper_replay, libepaper and the sample
# pictures in build/show-samples/) and runs both demos on the virtual board.
# Each run writes its wire.log, one PNG per refresh and contact-sheet.png (all
# refreshes on one picture) into build/virtual/out-<program>/.
set -euo pipefail
cd "$(dirname "$0")"

# Only what the programs need: the tests, benchmarks and generators are left out.
scripts/install-deps.sh runtime
cmake -S . -B build -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=OFF > build-configure.log || { cat build-configure.log; exit 1; }
grep '^-- epaper:' build-configure.log || true
rm -f build-configure.log
cmake --build build -j"$(nproc)"

for program in lgpio wiringpi; do
  out="$PWD/build/virtual/out-$program"
  rm -rf "$out"
  echo
  echo "== epaper_demo_$program on the virtual board"
  EPD_VIRTUAL_OUT="$out" "build/virtual/epaper_demo_$program"
  echo "pictures and wire.log: $out"
done

echo
echo "contact sheets:"
for program in lgpio wiringpi; do
  echo "  $PWD/build/virtual/out-$program/contact-sheet.png"
done
