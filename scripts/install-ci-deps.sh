#!/usr/bin/env bash
# What CI needs beyond the build: clang's sanitizer and fuzzer runtimes, and
# the arm64 cross compiler, qemu-user and libpng for arm64 (multiarch).
set -euo pipefail
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev \
  g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 zlib1g-dev:arm64
