#!/usr/bin/env bash
# Builds everything on the virtual board with a short busy-wait limit and runs
# the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -S . -B build-test -DEPD_BUSY_TIMEOUT_MS=1500 -DEPD_WERROR=ON
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)" --timeout 300
