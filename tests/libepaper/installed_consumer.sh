#!/bin/sh
# Installs the build into a fresh prefix and builds examples/clock from the
# installed tree only, as a user would, out of the source tree: with CMake
# (find_package(epaper), target epaper::BOARD) and with pkg-config; each
# program then runs two modelled minutes (on the virtual board, or on the
# real lgpio under the kernel front door) and must leave two refreshes.
# Every program installed into bin/ must find its libraries from the prefix
# alone, with the prefix's lib/ on no search path.
#   installed_consumer.sh BUILD_DIR WORK_DIR virtual|epaper [PRELOAD [LGPIO_LIB_DIR]]
# LGPIO_LIB_DIR: where liblgpio is when it is not where the linker and the
# loader look by themselves (the real lgpio built from its sources).
set -eu
build=$1 work=$2 board=$3 preload=${4:-} lgpio_dir=${5:-}
if [ -n "$lgpio_dir" ]; then
  LD_LIBRARY_PATH=$lgpio_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  export LD_LIBRARY_PATH
fi
source_dir=$(cd "$(dirname "$0")/../../examples/clock" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
# The installed programs (there are some when lgpio was found; checked in
# the run on it, which knows where the real lgpio is): the dynamic loader
# finds every library each one needs (LD_TRACE_LOADED_OBJECTS: it loads them
# and lists them, main is not run), and epaper_doctor and epaper_show run
# --version. The demos are only loaded: they drive the panel at once,
# whatever their arguments.
installed=""
if [ "$board" = epaper ] && [ -d "$prefix/bin" ]; then
  installed="; $(ls "$prefix/bin" | tr '\n' ' ')found their libraries from the prefix"
  for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    LD_TRACE_LOADED_OBJECTS=1 "$program" >"$work/$name.libraries" 2>&1 ||
      { echo "$name: the loader failed from the prefix"; cat "$work/$name.libraries"; exit 1; }
    if grep "not found" "$work/$name.libraries"; then echo "$name: a library is not found from the prefix"; exit 1; fi
    case $name in
      epaper_doctor | epaper_show)
        "$program" --version >"$work/$name.version" 2>&1 ||
          { echo "$name --version failed from the prefix:"; cat "$work/$name.version"; exit 1; }
        grep -q "^$name [0-9]" "$work/$name.version" || { echo "$name --version said:"; cat "$work/$name.version"; exit 1; }
        ;;
    esac
  done
fi
# Only what the installed tree gives: no source-tree paths reach the example.
cp -R "$source_dir" "$work/clock"
cmake -S "$work/clock" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DEPAPER_BOARD="$board" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
pc=epaper
[ "$board" = virtual ] && pc=epaper-virtual
PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig" pkg-config --exists "$pc"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/epaper_clock_pc" "$work/clock/main.cpp" "$work/clock/clock_face.cpp" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig" pkg-config --cflags --libs "$pc")
libdir=$(dirname "$(find "$prefix" -name "lib$pc.so" | head -n 1)")
programs="$work/cmake-build/epaper_clock $work/epaper_clock_pc"
if [ "$board" = epaper ]; then
  # The static library: only the API is global in it, so the driver's C
  # names (delay, BWimage, ...) cannot meet a program's own.
  if nm -g --defined-only "$libdir/libepaper.a" | grep -E " (delay|BWimage|Epaper_Write_Data|Font8)$"; then
    echo "libepaper.a exports the driver's names"; exit 1
  fi
  c++ -std=c++20 -o "$work/epaper_clock_static" "$work/clock/main.cpp" "$work/clock/clock_face.cpp" -I"$prefix/include" \
    "$libdir/libepaper.a" ${lgpio_dir:+-L$lgpio_dir} -llgpio -lpng -ljpeg
  programs="$programs $work/epaper_clock_static"
fi
for program in $programs; do
  name=$(basename "$program")
  env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_TIMING -u EPD_VIRTUAL_DURATIONS \
    LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ${preload:+LD_PRELOAD=$preload} EPD_VIRTUAL_OUT="$work/out-$name" TZ=UTC \
    "$program" --start 2026-12-26T09:59 --minutes 2 >"$work/$name.stdout" 2>"$work/$name.stderr"
  [ -f "$work/out-$name/refresh-002.png" ] && [ ! -f "$work/out-$name/refresh-003.png" ] ||
    { echo "$name: not two refreshes"; cat "$work/$name.stderr"; exit 1; }
  grep -q "violations=0" "$work/out-$name/wire.log" || { echo "$name: violations"; exit 1; }
done
edges=""
if [ "$board" = epaper ] && [ -n "$preload" ]; then
  # Under the kernel front door the busy waits sleep on the busy line's edge events.
  # shellcheck disable=SC2046
  c++ -std=c++20 -o "$work/edge_wait_probe" "$(dirname "$0")/edge_wait_probe.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig" pkg-config --cflags --libs "$pc")
  probe=$(env -u EPD_VIRTUAL_FAULTS LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" LD_PRELOAD="$preload" \
    EPD_VIRTUAL_OUT="$work/out-probe" "$work/edge_wait_probe" 2>/dev/null)
  [ "$probe" = "busy waits: edge events" ] || { echo "edge_wait_probe: $probe"; exit 1; }
  edges="; its busy waits sleep on edge events"
fi
echo "installed libepaper ($board): the clock built with CMake, with pkg-config (and on the static library), all ran$edges$installed"
