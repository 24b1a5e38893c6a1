#!/usr/bin/env bash
# CI's package stage: the Debian packages built for amd64 and, cross, for
# arm64 and armhf (scripts/build-packages.sh, lintian on each), into
# build-packages/ARCH/.
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS="${JOBS:-$(nproc)}"
for arch in amd64 arm64 armhf; do
  scripts/build-packages.sh "$arch"
done
