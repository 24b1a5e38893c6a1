#!/usr/bin/env bash
# Cross-builds the virtual-board configuration and the tests for one ARM
# architecture of Raspberry Pi OS and runs the test suite, whole program runs
# included, under qemu-user:
#   aarch64  the 64-bit edition (unsigned char)
#   armhf    the 32-bit edition, ARMv7 hard-float (32-bit long and pointers, unsigned char)
# Benchmarks and generators are left out (they run natively).
# Usage: run-cross-tests.sh aarch64|armhf
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  aarch64) toolchain=cmake/aarch64-linux-gnu.cmake ;;
  armhf)   toolchain=cmake/arm-linux-gnueabihf.cmake ;;
  *) echo "usage: $0 aarch64|armhf" >&2; exit 1 ;;
esac
build="build-$1"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEPD_BUSY_TIMEOUT_MS=3000 -DEPD_WERROR=ON \
  -DEPD_BUILD_TESTS=ON -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=OFF
cmake --build "$build" -j"$(nproc)"
# The death tests run too, in a forked copy of the test's process rather than
# a re-exec, which would start the ARM binary without qemu
# (tests/support/death_test_style.h).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 --no-tests=error
