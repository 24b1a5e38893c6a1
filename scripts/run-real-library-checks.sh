#!/usr/bin/env bash
# Builds the programs against the real lgpio and wiringPi (built from their
# unchanged source archives by build-real-libraries.sh) natively and for the
# 64-bit and 32-bit ARM editions of Raspberry Pi OS, on a machine that has only
# what the programs need (tests, benchmarks and generators hidden), and checks:
#   - the manual's configure for the usual Pi, lgpio alone, builds
#     epaper_demo_lgpio on the real library (natively);
#   - with both libraries required, both demos, epaper_show, epaper_doctor and
#     epaper_clock build, warnings as errors, and `cmake --install` puts
#     exactly these five into bin/ (their man pages into share/man/man1, and
#     libepaper beside them), from which examples/clock builds
#     (natively);
#   - they link the real libraries, not the virtual board's stand-ins, and the
#     wiringPi program exports its own delay for the library's callers;
#   - the real-lgpio program, on a machine without GPIO chips or SPI device,
#     prints exactly its failure path and exits 0 after its own waits, its
#     busy waits given up at once without the chip (ARM builds under
#     qemu-user); epaper_show (on libepaper.so) there prints nothing on
#     standard output, says the library's reason and its own line on standard
#     error and stops with exit 1, having sent nothing; epaper_doctor there fails its GPIO chip and SPI
#     checks, skips the rest and exits 1 within 3 s;
#   - the real-wiringPi program stops with the library's own exit(1) and its
#     diagnosis, as it does on any machine that is not a Pi.
# Usage: run-real-library-checks.sh [native|aarch64|armhf ...]  (default: all three)
# The sources are read from EPD_THIRD_PARTY_DIR (see build-real-libraries.sh);
# without them the script says so in one line and skips everything, unless
# EPD_THIRD_PARTY_REQUIRED=1 (CI) makes that a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

if [ -z "${EPD_THIRD_PARTY_DIR:-}" ]; then
  EPD_THIRD_PARTY_DIR="$repo/../shared/third_party"
  # A git worktree lies elsewhere: look beside the main checkout too.
  if [ ! -d "$EPD_THIRD_PARTY_DIR" ] && common=$(git rev-parse --path-format=absolute --git-common-dir 2> /dev/null); then
    EPD_THIRD_PARTY_DIR="$(dirname "$common")/../shared/third_party"
  fi
fi
export EPD_THIRD_PARTY_DIR
if [ ! -d "$EPD_THIRD_PARTY_DIR" ]; then
  if [ "${EPD_THIRD_PARTY_REQUIRED:-0}" = 1 ]; then
    echo "real-library checks: no third-party sources at $EPD_THIRD_PARTY_DIR" >&2
    exit 1
  fi
  echo "real-library checks: skipped, no third-party sources at $EPD_THIRD_PARTY_DIR"
  exit 0
fi

archs=("$@")
[ ${#archs[@]} -eq 0 ] && archs=(native aarch64 armhf)
limit_ms=1000
# What main and the driver wait in the lgpio program besides busy waits: two
# 3 s sleeps, and 10 ms sleeps in each initialisation's reset and settle.
own_waits_ms=6000
# Allowance for starting, the spin waits and the rest (more under qemu).
slack_ms=3000
jobs="${JOBS:-$(nproc)}"

# A machine with only the programs' packages: no GoogleTest, Benchmark or
# FreeType to be found, so the optional parts are left out as on a plain Pi.
runtime_only=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
              -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON -DEPD_GTEST_SOURCE_DIR=/nonexistent/googletest)

fail() {
  echo "real-library checks ($arch): $*" >&2
  exit 1
}
step() { echo "== real libraries, $arch: $*"; }

# configure <build dir> <configure log> <cmake arguments...>
configure() {
  local build=$1 log=$2
  shift 2
  cmake -S . -B "$build" "${toolchain[@]}" -DEPD_WERROR=ON -DEPD_BUSY_TIMEOUT_MS=$limit_ms \
    "${runtime_only[@]}" "$@" > "$log" 2>&1 || { cat "$log" >&2; fail "configuration failed"; }
  grep '^-- epaper:' "$log"
}

# expect_line <log> <exact line>
expect_line() {
  grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "no line '$2' in $1"; }
}

# Symbol names, one a line: defined or undefined dynamic symbols of a file.
dynamic_defined() { "${binutils}nm" -D --defined-only "$1" | awk '{print $3}' | sort -u; }
dynamic_undefined() { "${binutils}nm" -D --undefined-only "$1" | awk '{print $2}' | sed 's/@.*//' | sort -u; }

# The libraries the dynamic loader resolves for a program, as "name => path".
loader_list() {
  if [ -z "$emulator" ]; then
    ldd "$1"
  else
    local interpreter
    interpreter=$("${binutils}readelf" -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')
    "$emulator" -L "$sysroot" "$sysroot$interpreter" --list "$1"
  fi
}

# check_linkage <program> <library file name> <library path> <symbols the program must import>
# Only epaper_show may link libpng (it reads pictures); in a demo it would mean the virtual board.
check_linkage() {
  local program=$1 soname=$2 library=$3
  shift 3
  local imported defined
  imported=$(dynamic_undefined "$program")
  defined=$(dynamic_defined "$library")
  for symbol in "$@"; do
    grep -qx "$symbol" <<< "$imported" || fail "$(basename "$program") does not import $symbol"
    grep -qx "$symbol" <<< "$defined" || fail "$soname does not define $symbol"
  done
  # None of the library's functions is inside the program (no stand-in). The
  # C++ standard library's template instantiations (std::, mangled _ZSt...,
  # _ZNSt..., _ZNKSt..., _ZNSs...), which libepaper.so and the program both
  # emit weak, are not the library's own.
  local inside
  inside=$(comm -12 <("${binutils}nm" --defined-only "$program" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort -u) <(echo "$defined") |
    grep -vx 'delay' | grep -Ev '^_ZN?K?S[tabsiod]' || true)
  [ -z "$inside" ] || fail "$(basename "$program") defines the library's own $(echo $inside)"
  [ "$(basename "$program")" != epaper_show ] && "${binutils}readelf" -d "$program" | grep -q "NEEDED.*\[libpng" && fail "$(basename "$program") links libpng (the virtual board)"
  local resolved
  resolved=$(loader_list "$program" | awk -v n="$soname" '$1 == n {print $3}')
  [ "$(readlink -f "$resolved")" = "$(readlink -f "$library")" ] ||
    fail "$(basename "$program"): $soname resolves to '$resolved', not $library"
  echo "$(basename "$program"): imports $* from $resolved"
}

# run_program <program> <stdout file> <status file> <milliseconds file> [arguments...]
run_program() {
  local program=$1 stdout=$2 status_file=$3 ms_file=$4
  shift 4
  local start end status=0
  start=$(date +%s%N)
  if [ -z "$emulator" ]; then
    "$program" "$@" > "$stdout" 2> "$stdout.stderr" < /dev/null || status=$?
  else
    # The guest's libc from the sysroot, like its ld.so (a thread of the
    # PNG reader hangs with the host's multiarch libc).
    "$emulator" -L "$sysroot" -E "LD_LIBRARY_PATH=$sysroot/lib" "$program" "$@" > "$stdout" 2> "$stdout.stderr" < /dev/null || status=$?
  fi
  end=$(date +%s%N)
  echo "$status" > "$status_file"
  echo $(((end - start) / 1000000)) > "$ms_file"
}

for arch in "${archs[@]}"; do
  case "$arch" in
    native)  toolchain=(); binutils=""; emulator=""; sysroot="" ;;
    aarch64) toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake); binutils=aarch64-linux-gnu-
             emulator=qemu-aarch64; sysroot=/usr/aarch64-linux-gnu ;;
    armhf)   toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake); binutils=arm-linux-gnueabihf-
             emulator=qemu-arm; sysroot=/usr/arm-linux-gnueabihf ;;
    *) echo "usage: $0 [native|aarch64|armhf ...]" >&2; exit 1 ;;
  esac
  step "building lgpio and wiringPi"
  prefix=$(scripts/build-real-libraries.sh "$arch" "$repo/build-real-libraries")
  build="$repo/build-real-$arch"
  # A fresh cache each time (the objects stay), so nothing found before counts.
  mkdir -p "$build"
  rm -f "$build/CMakeCache.txt"
  # One view of the prefix per library, so that either can be offered alone.
  views="$build/library-views"
  rm -rf "$views"
  mkdir -p "$views/lgpio/include" "$views/lgpio/lib" "$views/wiringpi/include" "$views/wiringpi/lib"
  ln -s "$prefix/include/lgpio.h" "$views/lgpio/include/"
  ln -s "$prefix"/lib/liblgpio.so* "$views/lgpio/lib/"
  ln -s "$prefix"/include/wiringPi*.h "$views/wiringpi/include/"
  ln -s "$prefix"/lib/libwiringPi.so* "$views/wiringpi/lib/"

  if [ "$arch" = native ]; then
    step "lgpio alone, as on Raspberry Pi OS"
    configure "$build" "$build/configure-lgpio-only.log" -DEPD_REQUIRE_LGPIO=ON -DEPD_REQUIRE_WIRINGPI=OFF \
      -DEPD_REQUIRE_REAL_LIBS=OFF -DCMAKE_PREFIX_PATH="$views/lgpio"
    expect_line "$build/configure-lgpio-only.log" \
      "-- epaper: lgpio found ($views/lgpio/lib/liblgpio.so): building epaper_demo_lgpio on it"
    expect_line "$build/configure-lgpio-only.log" "-- epaper: lgpio found: building epaper_show on it"
    expect_line "$build/configure-lgpio-only.log" \
      "-- epaper: wiringPi not found (wiringPi.h, wiringPiSPI.h and libwiringPi): epaper_demo_wiringpi is built on the virtual board only"
    cmake --build "$build" -j"$jobs" --target epaper_demo_lgpio_real > "$build/build-lgpio-only.log" 2>&1 ||
      { tail -n 40 "$build/build-lgpio-only.log" >&2; fail "building epaper_demo_lgpio on lgpio alone failed"; }
    [ -x "$build/epaper_demo_lgpio" ] || fail "no $build/epaper_demo_lgpio"
  fi

  step "both libraries required"
  configure "$build" "$build/configure.log" -DEPD_REQUIRE_LGPIO=ON -DEPD_REQUIRE_WIRINGPI=ON \
    -DCMAKE_PREFIX_PATH="$views/lgpio;$views/wiringpi"
  for line in "GoogleTest not found: tests not built" "Google Benchmark not found: benchmarks not built" \
              "FreeType not found: generators not built"; do
    expect_line "$build/configure.log" "-- epaper: $line"
  done
  # Everything the configuration builds, as `cmake --install` installs it.
  cmake --build "$build" -j"$jobs" > "$build/build.log" 2>&1 ||
    { tail -n 40 "$build/build.log" >&2; fail "building the real programs failed"; }
  # epaperd where its HTTP and JSON libraries were found for the target.
  daemon_bin="" daemon_man="" daemon_said=""
  if [ -x "$build/epaperd" ]; then
    daemon_bin=" ./bin/epaperd" daemon_man=" ./share/man/man1/epaperd.1" daemon_said=", bin/epaperd"
  fi

  step "install"
  rm -rf "$build/install"
  cmake --install "$build" --prefix "$build/install" > "$build/install.log" 2>&1 ||
    { cat "$build/install.log" >&2; fail "cmake --install failed"; }
  installed=$(cd "$build/install" && find ./bin -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$installed" = "./bin/epaper_clock ./bin/epaper_demo_lgpio ./bin/epaper_demo_wiringpi ./bin/epaper_doctor ./bin/epaper_show$daemon_bin " ] ||
    fail "cmake --install put in bin/: $installed"
  echo "cmake --install: bin/epaper_clock, bin/epaper_demo_lgpio, bin/epaper_demo_wiringpi, bin/epaper_doctor, bin/epaper_show$daemon_said"
  for file in include/epaper/epaper.hpp lib/libepaper.so.1 lib/libepaper.a lib/libepaper-virtual.so.1 \
              lib/cmake/epaper/epaperConfig.cmake lib/pkgconfig/epaper.pc lib/pkgconfig/epaper-virtual.pc; do
    [ -e "$build/install/$file" ] || fail "cmake --install did not put in $file"
  done
  echo "cmake --install: libepaper (shared and static, libepaper-virtual), its headers, CMake package and pkg-config files"
  manuals=$(cd "$build/install" && find ./share/man/man1 -type f 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
  [ "$manuals" = "./share/man/man1/epaper_clock.1 ./share/man/man1/epaper_demo_lgpio.1 ./share/man/man1/epaper_demo_wiringpi.1 ./share/man/man1/epaper_doctor.1 ./share/man/man1/epaper_show.1$daemon_man " ] ||
    fail "cmake --install put in share/man/man1: $manuals"
  echo "cmake --install: the installed programs' man pages in share/man/man1"

  step "linkage"
  check_linkage "$build/epaper_demo_lgpio" liblgpio.so.1 "$prefix/lib/liblgpio.so.1" \
    lgGpiochipOpen lgGpiochipClose lgGpioClaimOutput lgGpioClaimInput lgGpioWrite lgGpioRead \
    lgSpiOpen lgSpiWrite lgSpiClose lguSleep
  # epaper_show drives the panel through libepaper.so.1 (epaper::Panel, its
  # constructor, show and close), which brings the real lgpio.
  check_linkage "$build/epaper_show" libepaper.so.1 "$build/libepaper/libepaper.so.1" \
    _ZN6epaper5PanelC1ERKNS_11PanelConfigE _ZN6epaper5Panel4showERKNS_7PictureE _ZN6epaper5Panel5closeEv \
    _ZN6epaper15stop_on_signalsEv
  # epaper_doctor's panel checks go through it too (the probe, the test
  # pattern's show); its other checks call the kernel itself.
  check_linkage "$build/epaper_doctor" libepaper.so.1 "$build/libepaper/libepaper.so.1" \
    _ZN6epaper5PanelC1ERKNS_11PanelConfigE _ZN6epaper5Panel5probeERKNS_11ProbeLimitsE \
    _ZN6epaper5Panel4showERKNS_7PictureE _ZN6epaper5Panel5closeEv _ZN6epaper15stop_on_signalsEv
  dynamic_undefined "$build/libepaper/libepaper.so.1" | grep -qx lgGpiochipOpen ||
    fail "libepaper.so.1 does not import lgGpiochipOpen"
  for program in epaper_show epaper_doctor; do
    resolved=$(loader_list "$build/$program" | awk '$1 == "liblgpio.so.1" {print $3}')
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$prefix/lib/liblgpio.so.1")" ] ||
      fail "$program: liblgpio.so.1 resolves to '$resolved', not $prefix/lib/liblgpio.so.1"
    echo "$program: libepaper.so.1 brings $resolved"
  done
  check_linkage "$build/epaper_demo_wiringpi" libwiringPi.so "$(readlink -f "$prefix/lib/libwiringPi.so")" \
    wiringPiSetup wiringPiSPISetup wiringPiSPIDataRW pinMode pullUpDnControl digitalWrite digitalRead
  # The program's delay is the one the library's own callers reach, as on a Pi.
  dynamic_defined "$build/epaper_demo_wiringpi" | grep -qx delay || fail "epaper_demo_wiringpi does not export its delay"
  dynamic_defined "$prefix/lib/libwiringPi.so" | grep -qx delay || fail "libwiringPi.so has no delay of its own"
  echo "epaper_demo_wiringpi: exports its own delay over the library's"

  if [ "$arch" = native ]; then
    step "libepaper from the installed tree"
    sh tests/libepaper/installed_consumer.sh "$build" "$build/installed-clock" epaper \
      "$build/virtual/libepd_virtual_kernel.so" "$prefix/lib" || fail "the clock on the installed libepaper failed"
  fi

  step "the real-lgpio program without GPIO hardware"
  hardware=$(ls /dev/gpiochip* /dev/spidev0.0 2> /dev/null || true)
  if [ -n "$hardware" ]; then
    echo "skipped: this machine has $(echo $hardware), which the program would drive"
  else
    out="$build/run-lgpio"
    run_program "$build/epaper_demo_lgpio" "$out.stdout" "$out.status" "$out.ms"
    printf '%s\n' $'2.13inch epaper demo\r' 'gpiochip0 open failed' $'Init gpio for lgpio\r' \
      $'lgpio lib init failed! \r' 'out of counting' $'e-Paper busy timeout!\r' \
      $'NewImage:BlackImage and RedImage\r' 'end' > "$out.expected"
    cmp -s "$out.stdout" "$out.expected" ||
      { diff <(cat -A "$out.expected") <(cat -A "$out.stdout") >&2 || true; fail "epaper_demo_lgpio printed other lines (expected < > printed)"; }
    [ "$(cat "$out.status")" = 0 ] || fail "epaper_demo_lgpio exited with $(cat "$out.status"), not 0"
    # Without the chip no busy wait waits: the run lasts its own waits.
    ms=$(cat "$out.ms")
    least=$own_waits_ms
    most=$((least + slack_ms))
    [ "$ms" -ge "$least" ] && [ "$ms" -le "$most" ] ||
      fail "epaper_demo_lgpio took $ms ms, not $least to $most ($own_waits_ms ms of waits, no busy wait)"
    echo "epaper_demo_lgpio: the exact failure path, exit 0, $ms ms (waits $own_waits_ms ms; busy limit $limit_ms ms not waited)"

    out="$build/run-show"
    run_program "$build/epaper_show" "$out.stdout" "$out.status" "$out.ms" "$repo/docs/show-chart-before.png"
    [ -s "$out.stdout" ] && { cat -A "$out.stdout" >&2; fail "epaper_show printed on standard output"; }
    [ "$(cat "$out.status")" = 1 ] || fail "epaper_show exited with $(cat "$out.status"), not 1"
    tail -n 2 "$out.stdout.stderr" | head -n 1 | grep -q "^epaper_show: opening /dev/gpiochip0 failed (lgpio error -" ||
      { cat "$out.stdout.stderr" >&2; fail "epaper_show did not give the library's reason"; }
    tail -n 1 "$out.stdout.stderr" | grep -q "^epaper_show: the panel link could not be set up" ||
      { cat "$out.stdout.stderr" >&2; fail "epaper_show did not say that the link could not be set up"; }
    # Nothing was sent: no refresh was started, and the busy limit was never waited out.
    grep -q "refreshing" "$out.stdout.stderr" && fail "epaper_show went on to refresh"
    [ "$(cat "$out.ms")" -le "$slack_ms" ] || fail "epaper_show took $(cat "$out.ms") ms: it waited on the panel"
    echo "epaper_show: exit 1 after the failed set-up, nothing sent, $(cat "$out.ms") ms"

    out="$build/run-doctor"
    run_program "$build/epaper_doctor" "$out.stdout" "$out.status" "$out.ms"
    [ "$(cat "$out.status")" = 1 ] || { cat "$out.stdout" >&2; fail "epaper_doctor exited with $(cat "$out.status"), not 1"; }
    for line in '^FAIL    GPIO chip: /dev/gpiochip0 .* is missing$' '^FAIL    SPI: /dev/spidev0.0 is missing: SPI is not enabled$' \
                '^skipped panel: skipped (the GPIO chip did not open; nothing was sent)$' '^2 checks failed: GPIO chip, SPI; 1 warning: board; 3 skipped$'; do
      grep -q "$line" "$out.stdout" || { cat "$out.stdout" >&2; fail "epaper_doctor printed no line matching $line"; }
    done
    [ "$(cat "$out.ms")" -le 3000 ] || fail "epaper_doctor took $(cat "$out.ms") ms, more than 3 s"
    echo "epaper_doctor: GPIO chip and SPI failed, the rest skipped, exit 1, $(cat "$out.ms") ms"
  fi

  step "the real-wiringPi program off a Pi"
  out="$build/run-wiringpi"
  run_program "$build/epaper_demo_wiringpi" "$out.stdout" "$out.status" "$out.ms"
  [ "$(cat "$out.status")" = 1 ] || fail "epaper_demo_wiringpi exited with $(cat "$out.status"), not wiringPi's 1"
  printf '%s\n' $'2.13inch epaper demo\r' $'Init gpio for wiringpi\r' > "$out.expected"
  cmp -s "$out.stdout" "$out.expected" ||
    { diff <(cat -A "$out.expected") <(cat -A "$out.stdout") >&2 || true; fail "epaper_demo_wiringpi printed other lines (expected < > printed)"; }
  grep -q "^Oops: Unable to determine Raspberry Pi board revision" "$out.stdout.stderr" ||
    { cat "$out.stdout.stderr" >&2; fail "epaper_demo_wiringpi stopped without wiringPi's diagnosis"; }
  echo "epaper_demo_wiringpi: wiringPi's exit 1 after its set-up line: $(head -n1 "$out.stdout.stderr")"
done
echo "real-library checks passed: ${archs[*]}"
