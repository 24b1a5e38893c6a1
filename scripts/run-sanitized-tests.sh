#!/usr/bin/env bash
# The whole test suite, whole program runs included, built with
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery).
set -euo pipefail
cd "$(dirname "$0")/.."

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DEPD_BUSY_TIMEOUT_MS=1500 -DEPD_WERROR=ON -DEPD_BUILD_TESTS=ON -DEPD_BUILD_BENCH=OFF -DEPD_BUILD_GENERATORS=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 600 --no-tests=error
