#!/usr/bin/env bash
# Unpacks Debian's python3.11 of an ARM architecture (the interpreter, its
# standard library, headers and the libexpat it needs) into a folder, for
# the cross runs: the Python module is built against those headers and
# imported by that interpreter under qemu-user. The packages are unpacked,
# not installed: the host's own python3.11 stays as it is (multiarch would
# ask for the same version of every architecture's libpython).
# Usage: fetch-cross-python.sh arm64|armhf DIR   (nothing to do when DIR has it)
set -euo pipefail
arch=${1:?usage: $0 arm64|armhf DIR} dir=${2:?usage: $0 arm64|armhf DIR}
[ -x "$dir/usr/bin/python3.11" ] && [ -f "$dir/usr/include/python3.11/Python.h" ] && exit 0
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
# apt-get download writes into the current folder, as the _apt user where it can.
chmod 777 "$debs"
(cd "$debs" && apt-get download -q python3.11-minimal:"$arch" libpython3.11-minimal:"$arch" \
  libpython3.11-stdlib:"$arch" libpython3.11:"$arch" libpython3.11-dev:"$arch" libexpat1:"$arch")
mkdir -p "$dir"
for deb in "$debs"/*.deb; do dpkg -x "$deb" "$dir"; done
echo "fetch-cross-python: python3.11 for $arch in $dir"
