#!/usr/bin/env bash
# The packages' install test: in a fresh Debian 12 root for ARCH (arm64 and
# armhf under qemu-user-static, amd64 natively; scripts/make-debian-root.sh,
# cached), apt-get installs build-packages/ARCH/*.deb with their dependencies
# from the Debian archive and the local lgpio repository, the programs and the
# clock example run (scripts/package-install-checks.sh, inside the root), the
# installed epaper_show's preview of a JPEG is compared pixel for pixel with
# the host build's (build/virtual/epaper_show), and the purge must leave the
# root's file list as it was.
#
#   run-package-install-test.sh ARCH
#
# EPD_PACKAGES_DIR  the packages (default build-packages/ARCH, with lgpio-repo/)
# EPD_HOST_BUILD    the host build whose virtual/epaper_show gives the expected
#                   preview (default build-test, else build; built if missing)
# EPD_ROOT_CACHE    where the roots are cached (see make-debian-root.sh)
# EPD_KEEP_ROOT=1   leave the test's root and its out/ in place (path printed)
# Exit status 0 when every check passed. Runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD/scripts

[ $# -eq 1 ] || { echo "usage: $0 arm64|armhf|amd64" >&2; exit 2; }
arch=$1
case "$arch" in arm64|armhf|amd64) ;; *) echo "$0: unknown architecture $arch" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root" >&2; exit 2; }
packages=${EPD_PACKAGES_DIR:-build-packages/$arch}
shopt -s nullglob
debs=("$packages"/*.deb)
shopt -u nullglob
[ ${#debs[@]} -gt 0 ] || { echo "$0: no packages in $packages (scripts/build-packages.sh $arch)" >&2; exit 2; }
[ -f "$packages/lgpio-repo/Packages" ] || { echo "$0: no local lgpio repository in $packages/lgpio-repo" >&2; exit 2; }
for tool in pngtopnm pnmtojpeg debootstrap; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-ci-deps.sh)" >&2; exit 2; }
done

step() { printf '[%s] %s\n' "$(date +%T)" "$*"; }
began=$(date +%s)

host_show=""
for b in ${EPD_HOST_BUILD:-build-test build}; do
  [ -x "$b/virtual/epaper_show" ] && { host_show=$b/virtual/epaper_show; break; }
done
if [ -z "$host_show" ]; then
  b=${EPD_HOST_BUILD:-build}
  step "building epaper_show on the virtual board into $b"
  cmake -S . -B "$b" > /dev/null && cmake --build "$b" -j4 --target epaper_show_virtual > /dev/null
  host_show=$b/virtual/epaper_show
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/epaper-install-test-$arch.XXXXXX")
[ "${EPD_KEEP_ROOT:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
root=$work/root

# A photograph-like JPEG: smooth colour gradients, a dark disc, a red bar.
python3 - "$work/picture.ppm" <<'EOF'
import math, sys
w, h = 320, 200
rows = bytearray()
for y in range(h):
    for x in range(w):
        r = int(255 * x / (w - 1)); g = int(255 * y / (h - 1)); b = int(128 + 127 * math.sin(x / 23.0))
        if (x - 220) ** 2 + (y - 90) ** 2 < 50 ** 2: r, g, b = 30, 30, 40
        if 40 <= x < 140 and 140 <= y < 170: r, g, b = 220, 20, 20
        rows += bytes((r, g, b))
open(sys.argv[1], "wb").write(b"P6 %d %d 255\n" % (w, h) + rows)
EOF
pnmtojpeg --quality=90 "$work/picture.ppm" > "$work/picture.jpg"
"$host_show" --preview "$work/expected.png" "$work/picture.jpg"

step "root: bookworm $arch"
"$here/make-debian-root.sh" "$arch" "$root"
rooted=$(date +%s)

t=$root/opt/epaper-test
mkdir -p "$t/debs" "$t/out"
cp "${debs[@]}" "$t/debs/"
cp -r "$packages/lgpio-repo" "$t/lgpio-repo"
cp -r examples/clock "$t/clock"
rm -rf "$t/clock/build"*
cp "$work/picture.jpg" "$t/picture.jpg"
cp "$here/package-install-checks.sh" "$t/checks.sh"

step "the checks inside the root"
status=0
# Bounded: a stalled download or program ends the run (the namespace with it).
timeout --kill-after=10 1200 "$here/run-in-root.sh" "$arch" "$root" /bin/bash /opt/epaper-test/checks.sh || status=$?
checked=$(date +%s)

# The installed epaper_show's preview, and on the virtual board its glass,
# against the host build's preview of the same JPEG.
same_pixels() { cmp -s <(pngtopnm "$1") <(pngtopnm "$2"); }
for shown in "preview.png:epaper_show --preview" "virtual-epaper_show-virtual/refresh-001.png:epaper_show on the virtual board"; do
  file=$t/out/${shown%%:*} what=${shown#*:}
  [ -f "$file" ] || continue
  if same_pixels "$work/expected.png" "$file"; then
    echo "ok   $what: the installed program's glass equals the host build's preview, pixel for pixel"
  else
    echo "FAIL $what: the installed program's glass differs from the host build's preview"
    status=1
  fi
done
if [ ! -f "$t/out/preview.png" ] && grep -q '^Package: epaper-tools$' < <(for d in "${debs[@]}"; do dpkg-deb -f "$d"; done); then
  echo "FAIL epaper_show --preview: no preview came out of the root"
  status=1
fi
step "times: root $((rooted - began)) s, checks $((checked - rooted)) s, whole $(( $(date +%s) - began )) s"
[ "${EPD_KEEP_ROOT:-0}" = 1 ] && echo "kept: $root (its out/ in $t/out)"
if [ "$status" -eq 0 ]; then echo "package install test $arch: passed"; else echo "package install test $arch: FAILED"; fi
exit "$status"
