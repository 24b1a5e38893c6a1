#!/usr/bin/env bash
# Builds the Debian packages of the tree for one architecture into
# build-packages/ARCH/:
#   lgpio-repo/  liblgpio1 and liblgpio-dev, made from lgpio's source archive
#                (../shared/third_party/lg-0.2.2.tar.gz, sha256 checked) with
#                packaging/lgpio/debian/, and a Packages index beside them: a
#                local apt repository (deb [trusted=yes] file:DIR ./)
#   *.deb        libepaper1, libepaper-dev, epaper-tools, epaper-virtual,
#                epaperd, python3-epaper and python3-epaper-virtual, built from debian/ with
#                dpkg-buildpackage (cross for arm64 and armhf), against that
#                lgpio unpacked into lgpio-root/ (and, cross, the target's
#                python3.11 unpacked by scripts/fetch-cross-python.sh into
#                EPD_CROSS_PYTHON_DIR/ARCH, by default /opt/epaper-cross-python)
#   Packages     the index of all of them, lgpio's too: another apt repository
#   lintian.txt  lintian on every .deb: an error fails the build, each
#                warning is listed there (docs/packages.md says why each stays)
# It installs what it needs with apt-get (the cross compilers and the target's
# -dev packages for arm64 and armhf), as .ci/run does. The lgpio packages are
# kept while the archive and packaging/lgpio/ are unchanged.
# Usage: build-packages.sh amd64|arm64|armhf
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

arch=${1:-}
case "$arch" in
  amd64) triplet=x86_64-linux-gnu ;;
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  *) echo "usage: $0 amd64|arm64|armhf" >&2; exit 1 ;;
esac
host_arch=$(dpkg --print-architecture)
out="$repo/build-packages/$arch"
third_party="${EPD_THIRD_PARTY_DIR:-$repo/../shared/third_party}"
lgpio_archive="$third_party/lg-0.2.2.tar.gz"
jobs="${JOBS:-4}"
export DEB_BUILD_OPTIONS="parallel=$jobs noddebs nocheck"

say() { printf 'build-packages %s: %s\n' "$arch" "$*"; }
fail() { printf 'build-packages %s: %s\n' "$arch" "$*" >&2; exit 1; }
started=$SECONDS
stage() { say "$1 ($((SECONDS - started)) s)"; }

# What the build needs, installed only when missing (apt-get update once).
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
needed=(dpkg-dev debhelper dh-python lintian cmake make g++ pybind11-dev nlohmann-json3-dev
  "libpng-dev:$arch" "libjpeg62-turbo-dev:$arch" "zlib1g-dev:$arch" "libcpp-httplib-dev:$arch")
if [ "$arch" != "$host_arch" ]; then
  needed+=("crossbuild-essential-$arch" "libstdc++6:$arch" "libgcc-s1:$arch" "libc6-dev:$arch")
else
  needed+=(python3-dev)
fi
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  if [ "$arch" != "$host_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The target's python3.11 for the Python module of a cross build (its
# python3-dev cannot be installed beside the build machine's python3).
cross_python=""
if [ "$arch" != "$host_arch" ]; then
  cross_python="${EPD_CROSS_PYTHON_DIR:-/opt/epaper-cross-python}/$arch"
  scripts/fetch-cross-python.sh "$arch" "$cross_python"
fi

[ -f "$lgpio_archive" ] || fail "no lgpio source archive at $lgpio_archive"
listed=$(sed -n "s/^- \`\([0-9a-f]\{64\}\)  lg-0.2.2.tar.gz\`\$/\1/p" "$third_party/README.md")
actual=$(sha256sum "$lgpio_archive" | cut -d' ' -f1)
[ -n "$listed" ] && [ "$actual" = "$listed" ] || fail "lg-0.2.2.tar.gz has sha256 $actual, $third_party/README.md lists '${listed}'"

mkdir -p "$out"

# lgpio's packages and their repository.
lgpio_repo="$out/lgpio-repo"
wanted="$actual $(find packaging/lgpio/debian -type f | sort | xargs cat | sha256sum | cut -d' ' -f1)"
if [ "$(cat "$lgpio_repo/.built-from" 2>/dev/null)" != "$wanted" ]; then
  stage "building liblgpio1 and liblgpio-dev"
  work="$out/lgpio-build"
  rm -rf "$work" "$lgpio_repo"
  mkdir -p "$work" "$lgpio_repo"
  cp "$lgpio_archive" "$work/lgpio_0.2.2.orig.tar.gz"
  tar -xzf "$work/lgpio_0.2.2.orig.tar.gz" -C "$work"
  cp -R packaging/lgpio/debian "$work/lg-0.2.2/"
  (cd "$work/lg-0.2.2" && dpkg-buildpackage -a"$arch" -b -uc -us) > "$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; fail "lgpio's packages failed to build (log: $work/build.log)"; }
  mv "$work"/*.deb "$lgpio_repo/"
  (cd "$lgpio_repo" && dpkg-scanpackages --multiversion . > Packages 2>/dev/null && gzip -9kf Packages)
  printf '%s' "$wanted" > "$lgpio_repo/.built-from"
fi

# lgpio unpacked, as the build finds it, with liblgpio1's shlibs file for
# dpkg-shlibdeps: libepaper1 then depends on liblgpio1 as on a Pi.
lgpio_root="$out/lgpio-root"
rm -rf "$lgpio_root"
mkdir -p "$lgpio_root/control"
for deb in "$lgpio_repo"/liblgpio1_*_"$arch".deb "$lgpio_repo"/liblgpio-dev_*_"$arch".deb; do
  [ -f "$deb" ] || fail "no $deb"
  dpkg-deb -x "$deb" "$lgpio_root"
done
dpkg-deb -e "$lgpio_repo"/liblgpio1_*_"$arch".deb "$lgpio_root/control"
cp "$lgpio_root/control/shlibs" "$lgpio_root/shlibs"

# The tree as git sees it (tracked and new files, the ignored build folders
# left out), where dpkg-buildpackage writes its packages beside it.
stage "building libepaper1, libepaper-dev, epaper-tools, epaper-virtual, epaperd and the Python packages"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src="$out/src/epaper-$version"
rm -rf "$out/src"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$src"
# The build dependencies but lgpio's (which lgpio-root gives) and, cross,
# python3-dev's (the unpacked python3.11 gives it) must be installed.
build_deps=$(cd "$src" && perl -MDpkg::Control::Info -e \
  'print Dpkg::Control::Info->new("debian/control")->get_source->{"Build-Depends"}' |
  tr '\n' ' ' | sed -E 's/liblgpio-dev,?//')
[ -n "$cross_python" ] && build_deps=$(sed -E 's/python3-dev,?//' <<<"$build_deps")
(cd "$src" && dpkg-checkbuilddeps -a"$arch" -d "$build_deps") || fail "build dependencies missing"
(cd "$src" && EPAPER_LGPIO_ROOT="$lgpio_root" EPAPER_CROSS_PYTHON_ROOT="$cross_python" \
  dpkg-buildpackage -a"$arch" -b -uc -us -d) > "$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log" >&2; fail "the packages failed to build (log: $out/build.log)"; }
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mv "$out/src"/*.deb "$out/src"/*.changes "$out/src"/*.buildinfo "$out/"
rm -rf "$out/src"

# The folder is an apt repository of everything built, lgpio's too, so that
# apt resolves libepaper1 and liblgpio1 for a local epaper-tools_*.deb.
(cd "$out" && dpkg-scanpackages --multiversion . > Packages 2>/dev/null && gzip -9kf Packages)

# What dpkg-shlibdeps found and what the packages are.
for package in libepaper1 libepaper-dev epaper-tools epaper-virtual epaperd python3-epaper python3-epaper-virtual; do
  deb="$out/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || fail "no $deb"
done
depends=$(dpkg-deb -f "$out/libepaper1_${version}_$arch.deb" Depends)
for library in liblgpio1 libpng16-16 libjpeg62-turbo; do
  grep -q "\b$library\b" <<<"$depends" || fail "libepaper1 does not depend on $library: $depends"
done
# The Python module for the target's python3.11, under its suffix.
python_depends=$(dpkg-deb -f "$out/python3-epaper_${version}_$arch.deb" Depends)
grep -q 'python3 (<< 3\.12)' <<<"$python_depends" && grep -q 'python3 (>= 3\.11~)' <<<"$python_depends" ||
  fail "python3-epaper's Depends name no python3 (>= 3.11~), python3 (<< 3.12): $python_depends"
grep -q "_epaper_real\.cpython-311-$triplet\.so\$" <<<"$(dpkg-deb -c "$out/python3-epaper_${version}_$arch.deb")" ||
  fail "python3-epaper holds no _epaper_real.cpython-311-$triplet.so"

stage "lintian"
# (Its one line about running as root is left out of the list.)
lintian_ok=0
lintian --fail-on error --tag-display-limit 0 "$out"/*.deb "$lgpio_repo"/*.deb > "$out/lintian.raw" 2>&1 ||
  lintian_ok=$?
grep -v '^running with root privileges' "$out/lintian.raw" > "$out/lintian.txt" || true
rm -f "$out/lintian.raw"
if [ "$lintian_ok" -ne 0 ]; then
  cat "$out/lintian.txt" >&2
  fail "lintian found errors"
fi
if [ -s "$out/lintian.txt" ]; then
  say "lintian: no errors; $(grep -c '^[WI]:' "$out/lintian.txt" || true) warnings and notes (in $out/lintian.txt):"
  sed 's/^/  /' "$out/lintian.txt"
else
  say "lintian: nothing to say"
fi
stage "done: $(cd "$out" && ls ./*.deb lgpio-repo/*.deb | sed 's|^\./||' | tr '\n' ' ')"
