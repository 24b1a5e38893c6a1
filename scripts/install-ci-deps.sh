#!/usr/bin/env bash
# What CI needs beyond the build: clang's sanitizer and fuzzer runtimes; the
# arm64 and armhf cross compilers, qemu-user, and libpng, libjpeg-turbo and
# libcrypt for both
# ARM architectures (multiarch), for the cross-built test suites and the real
# GPIO libraries; debootstrap, the Debian keyring, qemu-user-static (its
# binfmt entries), netpbm (a JPEG made, previews compared) and dpkg-dev
# (dpkg-scanpackages, for the test's own packages) for the packages' install
# test in Debian roots.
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
  qemu-user make libcrypt-dev \
  debootstrap debian-archive-keyring qemu-user-static netpbm dpkg-dev \
  g++-aarch64-linux-gnu libpng-dev:arm64 libjpeg62-turbo-dev:arm64 zlib1g-dev:arm64 libcrypt-dev:arm64 \
  gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf libpng-dev:armhf libjpeg62-turbo-dev:armhf zlib1g-dev:armhf libcrypt-dev:armhf
