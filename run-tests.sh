#!/usr/bin/env bash
# Builds everything on the virtual board with a short busy-wait limit and runs
# the whole test suite. Tests, benchmarks and generators are required, so a
# missing dependency stops the configuration and no run passes on zero tests.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh all
cmake -S . -B build-test -DEPD_BUSY_TIMEOUT_MS=1500 -DEPD_WERROR=ON \
  -DEPD_BUILD_TESTS=ON -DEPD_BUILD_BENCH=ON -DEPD_BUILD_GENERATORS=ON -DEPD_BUILD_PYTHON=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 300 --no-tests=error
