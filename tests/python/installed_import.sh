#!/bin/sh
# Installs the build with the prefix /usr into a staging directory (DESTDIR)
# and imports the package from there as Debian's python3 finds it: from
# lib/python3/dist-packages, libepaper found from the module's own place.
#   installed_import.sh BUILD_DIR WORK_DIR PYTHON
set -eu
build=$1 work=$2 python=$3
rm -rf "$work"
mkdir -p "$work/out"
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >"$work/install.log"
packages=$work/stage/usr/lib/python3/dist-packages
for file in __init__.py __init__.pyi py.typed; do
  [ -f "$packages/epaper/$file" ] || { echo "not installed: $packages/epaper/$file"; exit 1; }
done
cd "$work"
env -u LD_LIBRARY_PATH PYTHONPATH="$packages" EPAPER_BOARD=virtual EPD_VIRTUAL_OUT="$work/out" \
  "$python" -c 'import epaper, platform, sys
assert epaper.__file__.startswith(sys.argv[1]), epaper.__file__
panel = epaper.Panel()
panel.show(epaper.Picture(fill=epaper.Ink.RED))
panel.close()
print("imported", epaper.board(), "on", platform.machine(), "from", epaper.__file__)' "$packages"
grep -q "^refresh F7" "$work/out/wire.log"
