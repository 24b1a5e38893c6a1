#!/usr/bin/env bash
# Builds the real GPIO libraries, lgpio and wiringPi, from their unchanged
# source archives for one architecture, into an install prefix (include/, and
# lib/ with relative .so links) that CMAKE_PREFIX_PATH can point at. Prints the
# prefix on standard output (and nothing else there); the build logs go to
# files beside it.
#
# Usage: build-real-libraries.sh native|aarch64|armhf [build-dir]
#   build-dir  default build-real-libraries/ in the repository
# The archives and the README with their sha256 are read from
# EPD_THIRD_PARTY_DIR, by default ../shared/third_party beside the repository.
# Exits 3 (with one line on stderr) when that folder is absent, 1 on any other
# failure. A prefix already built from the same archives and compiler is kept.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

arch=${1:-}
case "$arch" in
  native)  cross="" ;;
  aarch64) cross="aarch64-linux-gnu-" ;;
  armhf)   cross="arm-linux-gnueabihf-" ;;
  *) echo "usage: $0 native|aarch64|armhf [build-dir]" >&2; exit 1 ;;
esac
build="${2:-$repo/build-real-libraries}"
third_party="${EPD_THIRD_PARTY_DIR:-$repo/../shared/third_party}"
jobs="${JOBS:-$(nproc)}"

lgpio_archive=lg-0.2.2.tar.gz
wiringpi_archive=WiringPi-3.14.tar.gz

if [ ! -d "$third_party" ]; then
  echo "real GPIO libraries: no third-party sources at $third_party" >&2
  exit 3
fi

# Each archive must be listed in the README with the sha256 it has.
sums=""
for archive in "$lgpio_archive" "$wiringpi_archive"; do
  listed=$(sed -n "s/^- \`\([0-9a-f]\{64\}\)  $archive\`\$/\1/p" "$third_party/README.md")
  if [ -z "$listed" ]; then
    echo "real GPIO libraries: $archive has no sha256 line in $third_party/README.md" >&2
    exit 1
  fi
  actual=$(sha256sum "$third_party/$archive" | cut -d' ' -f1)
  if [ "$actual" != "$listed" ]; then
    echo "real GPIO libraries: $archive has sha256 $actual, the README lists $listed" >&2
    exit 1
  fi
  sums+="$listed $archive"$'\n'
done

cc="${cross}gcc"
if ! command -v "$cc" > /dev/null; then
  echo "real GPIO libraries: no $cc for $arch (scripts/install-ci-deps.sh installs the cross compilers)" >&2
  exit 1
fi

work="$build/$arch"
prefix="$work/prefix"
stamp="$prefix/.built-from"
wanted="$sums$("$cc" --version | head -n1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "$prefix"
  exit 0
fi

rm -rf "$work"
mkdir -p "$work/src" "$prefix/include" "$prefix/lib"
log="$work/build.log"
fail() {
  echo "real GPIO libraries: $1 failed for $arch; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

tar -xzf "$third_party/$lgpio_archive" -C "$work/src"
tar -xzf "$third_party/$wiringpi_archive" -C "$work/src"
lg="$work/src/lg-0.2.2"
wpi="$work/src/WiringPi-3.14/wiringPi"

# lgpio: only the library (its Makefile's lib target also builds the socket
# client). CC is passed as well as CROSS_COMPILE: make's built-in CC would
# otherwise win over the Makefile's.
make -C "$lg" -j"$jobs" CROSS_COMPILE="$cross" CC="$cc" liblgpio.so >> "$log" 2>&1 || fail "building lgpio"
cp "$lg/lgpio.h" "$prefix/include/"
cp "$lg/liblgpio.so.1" "$prefix/lib/"
ln -s liblgpio.so.1 "$prefix/lib/liblgpio.so"

# wiringPi: its install puts the headers and libwiringPi.so.<version> in
# place, with an absolute libwiringPi.so link, made relative here.
make -C "$wpi" -j"$jobs" CC="$cc" >> "$log" 2>&1 || fail "building wiringPi"
make -C "$wpi" install CC="$cc" DESTDIR="$prefix" PREFIX= LDCONFIG=true >> "$log" 2>&1 || fail "installing wiringPi"
real_so=$(cd "$prefix/lib" && ls libwiringPi.so.*)
ln -sfn "$real_so" "$prefix/lib/libwiringPi.so"

for f in include/lgpio.h include/wiringPi.h include/wiringPiSPI.h lib/liblgpio.so lib/libwiringPi.so; do
  [ -e "$prefix/$f" ] || fail "installing $f"
done
printf '%s' "$wanted" > "$stamp"
echo "$prefix"
