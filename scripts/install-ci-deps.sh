#!/usr/bin/env bash
# What CI needs beyond the build: clang's sanitizer and fuzzer runtimes; the
# arm64 and armhf cross compilers, qemu-user, and libpng, libjpeg-turbo and
# libcrypt for both
# ARM architectures (multiarch), for the cross-built test suites and the real
# GPIO libraries; cpp-httplib for both (with nlohmann-json's headers), for the
# cross-built epaperd; curl for the kernel front door's epaperd check; both
# targets' python3.11, unpacked beside the host's, for the cross runs' Python
# module; Chromium, Node.js and tests/epaperd/browser's node packages
# (playwright-core, by its lock file) for the browser test of epaperd's page.
# debootstrap, the Debian keyring, qemu-user-static (its binfmt entries),
# netpbm (a JPEG made, previews compared) and dpkg-dev (dpkg-scanpackages, for
# the test's own packages) for the packages' install test in Debian roots.
set -euo pipefail
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
for arch in arm64 armhf; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
done
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev \
  qemu-user make libcrypt-dev curl \
  debootstrap debian-archive-keyring qemu-user-static netpbm dpkg-dev \
  g++-aarch64-linux-gnu libpng-dev:arm64 libjpeg62-turbo-dev:arm64 zlib1g-dev:arm64 libcrypt-dev:arm64 \
  gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf libpng-dev:armhf libjpeg62-turbo-dev:armhf zlib1g-dev:armhf libcrypt-dev:armhf \
  nlohmann-json3-dev libcpp-httplib-dev:arm64 libcpp-httplib-dev:armhf \
  chromium
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  $sudo apt-get install -y -q --no-install-recommends nodejs npm
fi
(cd "$(dirname "$0")/../tests/epaperd/browser" && npm ci --no-audit --no-fund)
# The target's python3.11 for the cross runs' Python module, unpacked beside
# the host's (scripts/fetch-cross-python.sh).
for arch in arm64 armhf; do
  $sudo "$(dirname "$0")/fetch-cross-python.sh" "$arch" "${EPD_CROSS_PYTHON_DIR:-/opt/epaper-cross-python}/$arch"
done
