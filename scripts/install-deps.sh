#!/usr/bin/env bash
# Installs what building and testing on the virtual board needs, from the
# distribution's packages, when it is missing. Usage: install-deps.sh [extra packages...]
set -euo pipefail

packages=(cmake g++ make libpng-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
          googletest libgtest-dev libgmock-dev libbenchmark-dev "$@")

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
