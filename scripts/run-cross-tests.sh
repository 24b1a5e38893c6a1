#!/usr/bin/env bash
# Cross-builds the virtual-board configuration and the tests for one ARM
# architecture of Raspberry Pi OS and runs the test suite, whole program runs
# included, under qemu-user:
#   aarch64  the 64-bit edition (unsigned char)
#   armhf    the 32-bit edition, ARMv7 hard-float (32-bit long and pointers, unsigned char)
# Benchmarks and generators are left out (they run natively). The Python
# module is built against the target's python3.11 headers and imported by the
# target's python3.11 under qemu-user (scripts/fetch-cross-python.sh unpacks
# them into EPD_CROSS_PYTHON_DIR/ARCH, by default /opt/epaper-cross-python);
# its pytest suite is skipped there (no PIL or numpy for the target), the
# installed package's import and show run.
# Usage: run-cross-tests.sh aarch64|armhf
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  aarch64) toolchain=cmake/aarch64-linux-gnu.cmake deb_arch=arm64 triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
  armhf)   toolchain=cmake/arm-linux-gnueabihf.cmake deb_arch=armhf triple=arm-linux-gnueabihf qemu=qemu-arm ;;
  *) echo "usage: $0 aarch64|armhf" >&2; exit 1 ;;
esac
build="build-$1"

python_root=${EPD_CROSS_PYTHON_DIR:-/opt/epaper-cross-python}/$deb_arch
scripts/fetch-cross-python.sh "$deb_arch" "$python_root"
mkdir -p "$build"
target_python=$PWD/$build/target-python3
# The target's python3.11 under qemu-user, its standard library from python_root.
printf '#!/bin/sh\nexec %s -L /usr/%s -E LD_LIBRARY_PATH=/usr/%s/lib:%s/usr/lib/%s:%s/lib/%s -E PYTHONHOME=%s/usr %s/usr/bin/python3.11 "$@"\n' \
  "$qemu" "$triple" "$triple" "$python_root" "$triple" "$python_root" "$triple" "$python_root" "$python_root" \
  >"$target_python"
chmod +x "$target_python"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DEPD_BUSY_TIMEOUT_MS=3000 -DEPD_WERROR=ON \
  -DEPD_BUILD_TESTS=ON -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=OFF \
  -DEPD_BUILD_PYTHON=ON -DPython3_INCLUDE_DIR="$python_root/usr/include/python3.11" \
  -DPython3_LIBRARY="$python_root/usr/lib/$triple/libpython3.11.so.1.0" \
  -DCMAKE_CXX_FLAGS="-isystem $python_root/usr/include" -DEPD_PYTHON_TEST_INTERPRETER="$target_python"
cmake --build "$build" -j"$(nproc)"
# The death tests run too, in a forked copy of the test's process rather than
# a re-exec, which would start the ARM binary without qemu
# (tests/support/death_test_style.h).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 --no-tests=error
