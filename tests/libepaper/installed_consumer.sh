#!/bin/sh
# Installs the build into a fresh prefix and builds examples/clock from the
# installed tree only, as a user would, out of the source tree: with CMake
# (find_package(epaper), target epaper::BOARD, and epaper::epaper_static)
# and with pkg-config (and --static); each program then runs two modelled
# minutes (on the virtual board, or on the real lgpio under the kernel front
# door) and must leave two refreshes. Every program installed into bin/ must
# find its libraries from the prefix alone, with the prefix's lib/ on no
# search path, and say the version of the build with --version.
#   installed_consumer.sh BUILD_DIR WORK_DIR virtual|epaper [PRELOAD [LGPIO_LIB_DIR]]
# LGPIO_LIB_DIR: where liblgpio is when it is not where the linker and the
# loader look by themselves (the real lgpio built from its sources, in a
# prefix of its own). The builds are told only that prefix (CMAKE_PREFIX_PATH)
# or nothing (pkg-config): the CMake package and epaper.pc must name lgpio
# themselves. Only the programs' runs get it on the loader's path, for the
# programs that link lgpio themselves.
set -eu
build=$1 work=$2 board=$3 preload=${4:-} lgpio_dir=${5:-}
unset LD_LIBRARY_PATH LIBRARY_PATH
run_path=${lgpio_dir}
lgpio_prefix=""
[ -n "$lgpio_dir" ] && lgpio_prefix=$(dirname "$lgpio_dir")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
source_dir=$(cd "$(dirname "$0")/../../examples/clock" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
# The installed programs (there are some when lgpio was found; checked in
# the run on it, which knows where the real lgpio is): the dynamic loader
# finds every library each one needs (LD_TRACE_LOADED_OBJECTS: it loads them
# and lists them, main is not run), and each says the build's version.
installed=""
if [ "$board" = epaper ] && [ -d "$prefix/bin" ]; then
  installed="; $(ls "$prefix/bin" | tr '\n' ' ')found their libraries from the prefix"
  for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    LD_LIBRARY_PATH=$run_path LD_TRACE_LOADED_OBJECTS=1 "$program" >"$work/$name.libraries" 2>&1 ||
      { echo "$name: the loader failed from the prefix"; cat "$work/$name.libraries"; exit 1; }
    if grep "not found" "$work/$name.libraries"; then echo "$name: a library is not found from the prefix"; exit 1; fi
    LD_LIBRARY_PATH=$run_path "$program" --version >"$work/$name.version" 2>&1 ||
      { echo "$name --version failed from the prefix:"; cat "$work/$name.version"; exit 1; }
    [ "$(cat "$work/$name.version")" = "$name $version" ] ||
      { echo "$name --version said (not $version):"; cat "$work/$name.version"; exit 1; }
  done
fi
# Only what the installed tree gives: no source-tree paths reach the example.
cp -R "$source_dir" "$work/clock"
cmake -S "$work/clock" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix${lgpio_prefix:+;$lgpio_prefix}" \
  -DEPAPER_BOARD="$board" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 || { echo "the clock with CMake:"; cat "$work/build.log"; exit 1; }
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
  # The static library by epaper.pc's Libs.private and Requires.private, and
  # by the CMake package's epaper::epaper_static.
  # shellcheck disable=SC2046
  c++ -std=c++20 -o "$work/epaper_clock_pc_static" "$work/clock/main.cpp" "$work/clock/clock_face.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig" pkg-config --static --cflags --libs "$pc" |
      sed "s|-lepaper|$libdir/libepaper.a|")
  if LD_LIBRARY_PATH=$run_path LD_TRACE_LOADED_OBJECTS=1 "$work/epaper_clock_pc_static" | grep -q libepaper; then
    echo "epaper_clock_pc_static: linked libepaper.so, not libepaper.a"; exit 1
  fi
  cmake -S "$work/clock" -B "$work/cmake-static" -DCMAKE_PREFIX_PATH="$prefix${lgpio_prefix:+;$lgpio_prefix}" \
    -DEPAPER_BOARD=epaper_static >"$work/configure-static.log"
  cmake --build "$work/cmake-static" >"$work/build-static.log" 2>&1 ||
    { echo "the clock with CMake on epaper::epaper_static:"; cat "$work/build-static.log"; exit 1; }
  cp "$work/cmake-static/epaper_clock" "$work/epaper_clock_static"
  programs="$programs $work/epaper_clock_pc_static $work/epaper_clock_static"
fi
for program in $programs; do
  name=$(basename "$program")
  env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_TIMING -u EPD_VIRTUAL_DURATIONS \
    LD_LIBRARY_PATH="$libdir${run_path:+:$run_path}" ${preload:+LD_PRELOAD=$preload} EPD_VIRTUAL_OUT="$work/out-$name" TZ=UTC \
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
  probe=$(env -u EPD_VIRTUAL_FAULTS LD_LIBRARY_PATH="$libdir${run_path:+:$run_path}" LD_PRELOAD="$preload" \
    EPD_VIRTUAL_OUT="$work/out-probe" "$work/edge_wait_probe" 2>/dev/null)
  [ "$probe" = "busy waits: edge events" ] || { echo "edge_wait_probe: $probe"; exit 1; }
  edges="; its busy waits sleep on edge events"
fi
static=""
[ "$board" = epaper ] && static=" (and on the static library, with each)"
echo "installed libepaper ($board): the clock built with CMake, with pkg-config$static${lgpio_prefix:+, lgpio in a prefix of its own}, all ran$edges$installed"
