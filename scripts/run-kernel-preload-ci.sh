#!/usr/bin/env bash
# CI stage of the kernel front door: for each architecture, builds the real
# lgpio from its source archive (build-real-libraries.sh), the program on it,
# the virtual lgpio program and the preload library in build-kernel-<arch>/,
# and runs run-kernel-preload-checks.sh there (aarch64 under qemu-aarch64);
# natively also epaper_doctor on the real lgpio through the preload, its table
# of cases (tests/doctor/doctor_cases.sh), and epaperd's check (curl).
#
# Usage: run-kernel-preload-ci.sh [native|aarch64 ...]  (default: both)
# Without the third-party sources (EPD_THIRD_PARTY_DIR, default
# ../shared/third_party) it says so in one line and skips, unless
# EPD_THIRD_PARTY_REQUIRED=1 makes that a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

third_party="${EPD_THIRD_PARTY_DIR:-$repo/../shared/third_party}"
if [ ! -d "$third_party" ]; then
  if [ "${EPD_THIRD_PARTY_REQUIRED:-0}" = 1 ]; then
    echo "kernel preload CI: no third-party sources at $third_party" >&2
    exit 1
  fi
  echo "kernel preload CI: skipped, no third-party sources at $third_party"
  exit 0
fi
export EPD_THIRD_PARTY_DIR="$third_party"

archs=("$@")
[ ${#archs[@]} -eq 0 ] && archs=(native aarch64)
for arch in "${archs[@]}"; do
  case "$arch" in
    native)  toolchain=(); emulator="" ;;
    aarch64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
             emulator="qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    *) echo "usage: $0 [native|aarch64 ...]" >&2; exit 1 ;;
  esac
  echo "== kernel front door, $arch"
  prefix=$(scripts/build-real-libraries.sh "$arch" "$repo/build-real-libraries")
  build="$repo/build-kernel-$arch"
  mkdir -p "$build"
  cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$prefix" -DEPD_WERROR=ON \
    -DEPD_BUSY_TIMEOUT_MS=1500 -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=OFF \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
  grep '^-- epaper: lgpio' "$build/configure.log"
  # epaperd natively (its HTTP library is the build machine's).
  daemon_targets=()
  [ "$arch" = native ] && daemon_targets=(epaperd_real epaperd_virtual)
  cmake --build "$build" -j"$(nproc)" --target epd_virtual_kernel epaper_demo_lgpio_virtual epaper_demo_lgpio_real \
    epaper_doctor_real "${daemon_targets[@]}" > "$build/build.log" 2>&1 || { tail -n 40 "$build/build.log" >&2; exit 1; }
  EPD_RUN_EMULATOR="$emulator" scripts/run-kernel-preload-checks.sh "$build"
  if [ "$arch" = native ]; then
    bash tests/doctor/doctor_cases.sh "$build/epaper_doctor" "$build/doctor-cases" \
      "$build/virtual/libepd_virtual_kernel.so"
  fi
done
