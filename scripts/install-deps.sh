#!/usr/bin/env bash
# Installs, from the distribution's packages, what is missing of one set:
#   runtime  what building the programs needs: compiler, CMake, make, libpng,
#            libjpeg-turbo (epaper_show's JPEG input)
#   all      that and what the tests, benchmarks and generators need:
#            GoogleTest and GoogleMock, Google Benchmark, FreeType, the DejaVu fonts,
#            sigrok-cli (epaper_replay's tests read its dialect; bench_replay races it)
#            pkg-config (the installed libepaper test), libspng and libdeflate
#            (the PNG decoders' benchmark races them against libpng),
#            pandoc and groff (the man pages made again and rendered by a test),
#            systemd's tools (the daemon's unit verified; installing them
#            starts nothing where systemd is not running)
# Usage: install-deps.sh runtime|all [extra packages...]
set -euo pipefail

runtime=(cmake g++ make libpng-dev libjpeg62-turbo-dev)
development=(libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
             googletest libgtest-dev libgmock-dev libbenchmark-dev sigrok-cli pkg-config
             libspng-dev libdeflate-dev pandoc groff-base systemd)
case "${1:-}" in
  runtime) packages=("${runtime[@]}") ;;
  all)     packages=("${runtime[@]}" "${development[@]}") ;;
  *) echo "usage: $0 runtime|all [extra packages...]" >&2; exit 1 ;;
esac
shift
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
