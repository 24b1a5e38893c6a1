#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each on its
# seed corpus for a bounded time (FUZZ_SECONDS, default 30 each). Any crash,
# leak, timeout or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DEPD_BUILD_FUZZ=ON -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_BENCH=OFF \
  -DEPD_BUILD_GENERATORS=OFF -DEPD_BUSY_TIMEOUT_MS=1000 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-fuzz -j"$(nproc)" --target gui_fuzz driver_fuzz show_fuzz

for target in gui driver show; do
  work="build-fuzz/corpus-$target"
  mkdir -p "$work"
  echo "== ${target}_fuzz for ${seconds}s"
  # New inputs go to the work corpus; the committed seeds are only read.
  "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build-fuzz/${target}-" \
    "$work" "tests/fuzz/corpus/$target"
done
