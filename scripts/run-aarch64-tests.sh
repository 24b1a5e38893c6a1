#!/usr/bin/env bash
# Cross-builds the virtual-board configuration and the tests for 64-bit ARM
# (the Pi's architecture, where char is unsigned) and runs the test suite,
# whole program runs included, under qemu-aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DEPD_BUSY_TIMEOUT_MS=3000 -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=OFF -DEPD_WERROR=ON
cmake --build build-aarch64 -j"$(nproc)"
# Death tests are left out here (they run natively): a child forked inside
# qemu-user spins for ever, and a re-exec would start the ARM binary without qemu.
ctest --test-dir build-aarch64 --output-on-failure -j"$(nproc)" --timeout 900 -E DeathTest
