#!/usr/bin/env bash
# output-fingerprint.sh BUILD_DIR OUT_FILE
#
# A developer's tool for refactors: runs every program of a build on the
# virtual board and writes one line per run to OUT_FILE, so that two builds
# (the commit before a change and after it) can be compared with diff:
#
#   NAME | COMMAND | exit N | stdout SHA | stderr SHA | PATH=SHA ...
#
# COMMAND is the run's board settings and its program with arguments, as
# typed from the run's own directory; each PATH is a file the run wrote,
# relative to that directory (out/wire.log, out/refresh-001.png,
# out/contact-sheet.png, a preview, a trace), sorted. Each run starts in a
# directory of its own with a clean environment: no setting of the caller's
# shell reaches it, only PATH, HOME, LC_ALL=C and the board settings of its
# row.
#
# The runs: both demos (plain, and again with EPD_VIRTUAL_VCD); epaper_show
# over the sample pictures (the show_samples target's output in
# BUILD_DIR/show-samples) with a table of option sets, previews to a file and
# to standard output, --clear, and bad options and pictures; epaper_replay
# over the VCD captures git keeps in tests/fuzz (each as it stands and
# without the first byte, which the fuzzer reads as its piece sizes) and
# over the demos' own traces, with its error paths; epaper_doctor over the table of
# tests/doctor/doctor_cases.sh (its runs, not its expectations), leaving out
# the cases that stop the doctor from outside (SIGSTOP, then a continue
# after a pause): how often it probes again there depends on the machine's
# load. If the build has the tests, the kernel front door's C programs under
# LD_PRELOAD=libepd_virtual_kernel.so are run over their table too.
#
# What depends on the wall clock is masked before hashing, so that two runs
# of one build give the same fingerprint: every absolute path of the run is
# WORK, every number with a unit of time (600.1 ms, 0.06 s, 15 s) is ~, a
# VCD's timestamp lines (#N, wall-clock ticks) are left out, and in the runs
# that wait on BUSY by the wall clock (the doctor's, the kernel front door's
# edge events in panel time) a run of "busy" lines in wire.log counts as one.
# PNGs are hashed as written.
#
# EPD_FINGERPRINT_KEEP=1 keeps the runs' directories and says where.
# The fingerprint of one build is only compared with another's made on the
# same machine by the same user (the doctor prints the kernel and the user).
set -u -o pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_FILE" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
out_file=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

demo_lgpio=$build/virtual/epaper_demo_lgpio
demo_wiringpi=$build/virtual/epaper_demo_wiringpi
show=$build/virtual/epaper_show
doctor=$build/virtual/epaper_doctor
replay=$build/epaper_replay
samples=$build/show-samples
for program in "$demo_lgpio" "$demo_wiringpi" "$show" "$doctor" "$replay"; do
  [ -x "$program" ] || { echo "$0: $program is not built" >&2; exit 2; }
done
for sample in gradient chart diagram; do
  [ -f "$samples/$sample.png" ] || { echo "$0: $samples/$sample.png missing (build the show_samples target)" >&2; exit 2; }
done

work=$(mktemp -d)
# EPD_FINGERPRINT_KEEP=1 keeps the runs' directories, to look at what differs.
if [ -n "${EPD_FINGERPRINT_KEEP:-}" ]; then
  echo "runs kept in $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi
# Readable to all: the doctor's unprivileged case runs as nobody.
chmod 755 "$work"
inputs=$work/inputs
mkdir -p "$inputs" "$work/runs"
: > "$out_file"

# mask FILE: the file as hashed, on standard output. With `wall_busy` set,
# a wire.log's runs of "busy" lines (reads of BUSY, as many as a wait
# bounded by the wall clock made) count as one.
mask() {
  case $1 in
    *.png) cat "$1" ;;
    *.vcd) sed -E '/^#[0-9]*$/d' "$1" | mask_text ;;
    */wire.log) if [ -n "$wall_busy" ]; then awk '$0 != "busy" || last != "busy"; { last = $0 }' "$1" | mask_text
                else mask_text < "$1"; fi ;;
    *) mask_text < "$1" ;;
  esac
}
mask_text() {
  sed -E -e "s|$work|WORK|g" -e "s|$build|BUILD|g" \
    -e 's/[0-9]+(\.[0-9]+)?( ?)(ps|ns|us|ms|s)\b/~\2\3/g'
}
# hash_of FILE: the sha256 of the file as masked; fails if it cannot be read.
hash_of() {
  local sum
  sum=$(mask "$1" | sha256sum) || return 1
  echo "${sum%% *}"
}

# run NAME [VAR=VALUE ...] -- PROGRAM [ARGS ...]: one run in runs/NAME, its
# line appended to OUT_FILE. The out directory is runs/NAME/out
# (EPD_VIRTUAL_OUT=out for the board's programs). Set for one run: `stdin`
# (a file for standard input; /dev/null otherwise) and `runner` (a command
# before the program, e.g. setpriv); `wall_busy` (above).
stdin=/dev/null runner=() wall_busy=""
run() {
  local name=$1
  shift
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  local program=$1
  shift
  local dir=$work/runs/$name
  mkdir -p "$dir" && chmod 777 "$dir"
  local status
  (cd "$dir" && env -i --default-signal=HUP,INT,TERM PATH=/usr/local/bin:/usr/bin:/bin HOME="$HOME" LC_ALL=C \
     EPD_VIRTUAL_OUT=out "${env[@]}" "${runner[@]}" "$program" "$@" \
     > "$work/runs/$name.stdout" 2> "$work/runs/$name.stderr" < "$stdin")
  status=$?
  local files=() sum out_sum err_sum
  while IFS= read -r file; do
    sum=$(hash_of "$dir/$file") || { echo "$0: $name: cannot read $file" >&2; exit 1; }
    files+=("$file=$sum")
  done < <(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if ! out_sum=$(hash_of "$work/runs/$name.stdout") || ! err_sum=$(hash_of "$work/runs/$name.stderr"); then
    echo "$0: $name: cannot read its standard output or error" >&2
    exit 1
  fi
  local command=("${env[@]}" "${runner[@]}" "$(basename "$program")" "$@")
  echo "$name | ${command[*]} | exit $status" \
    "| stdout $out_sum | stderr $err_sum | ${files[*]}" | mask_text >> "$out_file" ||
    { echo "$0: cannot write $out_file" >&2; exit 1; }
}

# The demos.
run demo-lgpio -- "$demo_lgpio"
run demo-wiringpi -- "$demo_wiringpi"
run demo-lgpio-trace EPD_VIRTUAL_VCD=out/trace.vcd -- "$demo_lgpio"
run demo-wiringpi-trace EPD_VIRTUAL_VCD=out/trace.vcd -- "$demo_wiringpi"

# epaper_show: the samples, each option set over each, previews, --clear,
# the error paths.
cp "$samples"/gradient.png "$samples"/chart.png "$samples"/diagram.png "$inputs"/
head -c 200 "$samples/chart.png" > "$inputs/cut.png"
printf 'not a picture\n' > "$inputs/text.png"
: > "$inputs/empty.png"
show_sets=("" "--dither auto" "--dither diffusion" "--dither atkinson" "--dither ordered" "--dither none"
  "--fit contain" "--fit cover" "--fit stretch" "--rotate 0" "--rotate 90" "--rotate 180" "--rotate 270"
  "--levels auto" "--levels none" "--contrast -100" "--contrast -40" "--contrast 0" "--contrast 40"
  "--contrast 100" "--inks bwr" "--inks bw" "--fast" "--dither none --levels auto" "--rotate 90 --fit cover --inks bw"
  "--fast --dither ordered --contrast 60")
# set_name SET: "--rotate 90 --fit cover" is "-rotate_90_fit_cover".
set_name() { [ -n "$1" ] && echo "-$1" | sed -e 's/ --/_/g' -e 's/--//' -e 's/ /_/g'; }
for sample in gradient chart diagram; do
  for set in "${show_sets[@]}"; do
    # shellcheck disable=SC2086  # each set is its words
    run "show-$sample$(set_name "$set")" -- "$show" $set "../../inputs/$sample.png"
  done
  for set in "" "--dither none --inks bw" "--rotate 270 --fit stretch"; do
    # shellcheck disable=SC2086
    run "show-preview-$sample$(set_name "$set")" -- "$show" $set --preview preview.png "../../inputs/$sample.png"
    # shellcheck disable=SC2086
    run "show-preview-stdout-$sample$(set_name "$set")" -- "$show" $set --preview - "../../inputs/$sample.png"
  done
done
stdin=$inputs/chart.png
run show-stdin -- "$show" -
run show-stdin-preview -- "$show" --preview - -
stdin=/dev/null
run show-clear -- "$show" --clear
run show-fast-clear -- "$show" --fast --clear
run show-help -- "$show" --help
run show-version -- "$show" --version
run show-no-picture -- "$show"
run show-missing -- "$show" ../../inputs/missing.png
run show-cut -- "$show" ../../inputs/cut.png
run show-text -- "$show" ../../inputs/text.png
run show-empty -- "$show" ../../inputs/empty.png
run show-two-pictures -- "$show" ../../inputs/chart.png ../../inputs/diagram.png
run show-clear-and-picture -- "$show" --clear ../../inputs/chart.png
run show-unknown-option -- "$show" --frobnicate ../../inputs/chart.png
run show-bad-dither -- "$show" --dither sparkle ../../inputs/chart.png
run show-bad-fit -- "$show" --fit fill ../../inputs/chart.png
run show-bad-rotate -- "$show" --rotate 45 ../../inputs/chart.png
run show-bad-levels -- "$show" --levels some ../../inputs/chart.png
run show-bad-contrast -- "$show" --contrast 101 ../../inputs/chart.png
run show-bad-contrast-word -- "$show" --contrast more ../../inputs/chart.png
run show-bad-inks -- "$show" --inks rgb ../../inputs/chart.png
run show-option-without-value -- "$show" ../../inputs/chart.png --rotate
run show-preview-bad-dir -- "$show" --preview no/such/dir/preview.png ../../inputs/chart.png
run show-stuck-busy EPD_VIRTUAL_FAULTS=stuck-busy -- "$show" ../../inputs/chart.png
run show-no-panel EPD_VIRTUAL_FAULTS=no-panel -- "$show" ../../inputs/chart.png

# epaper_replay: the captures in the tree, the demos' traces, the errors.
# The captures git keeps (a fuzzing run adds its finds to the corpus).
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t captures < <(git -C "$source_dir" ls-files --full-name tests/fuzz/corpus/vcd tests/fuzz/regressions/vcd)
  captures=("${captures[@]/#/$source_dir/}")
else
  captures=("$source_dir"/tests/fuzz/corpus/vcd/* "$source_dir"/tests/fuzz/regressions/vcd/*)
fi
for capture in "${captures[@]}"; do
  name=$(basename "$capture")
  cp "$capture" "$inputs/$name.vcd"
  tail -c +2 "$capture" > "$inputs/$name-cut.vcd"
  run "replay-$name" -- "$replay" --out out "../../inputs/$name.vcd"
  run "replay-$name-cut" -- "$replay" --out out "../../inputs/$name-cut.vcd"
done
run replay-gtkwave-mapped -- "$replay" --out out --map SCLK=D0,MOSI=D1,CS=D2,DC=D3,RST=D4,BUSY=D5 \
  ../../inputs/gtkwave-map-cut-cut.vcd
for demo in lgpio wiringpi; do
  cp "$work/runs/demo-$demo-trace/out/trace.vcd" "$inputs/$demo-trace.vcd"
  run "replay-$demo-trace" -- "$replay" --out out "../../inputs/$demo-trace.vcd"
done
run replay-default-out -- "$replay" ../../inputs/board-cmd-12-cut.vcd
run replay-help -- "$replay" --help
run replay-version -- "$replay" --version
run replay-no-capture -- "$replay"
run replay-unknown-option -- "$replay" --frobnicate ../../inputs/board-cmd-12-cut.vcd
run replay-bad-map -- "$replay" --map CLOCK=D0 ../../inputs/board-cmd-12-cut.vcd
run replay-missing -- "$replay" --out out ../../inputs/missing.vcd
run replay-empty -- "$replay" --out out ../../inputs/empty.png
run replay-picture -- "$replay" --out out ../../inputs/chart.png
mkdir -p "$work/runs/replay-out-holds-capture"
cp "$inputs/board-cmd-12-cut.vcd" "$work/runs/replay-out-holds-capture/capture.vcd"
run replay-out-holds-capture -- "$replay" --out . capture.vcd
run replay-out-is-file -- "$replay" --out ../../inputs/chart.png ../../inputs/board-cmd-12-cut.vcd

# epaper_doctor: the runs of tests/doctor/doctor_cases.sh. The doctor times
# BUSY by the wall clock: how often it reads the line in a wait is not kept.
wall_busy=1
doctor_run() {  # doctor_run NAME BOARD FAULTS [VAR=VALUE ...] [-- ARGS ...]
  local name=$1 board=$2 faults=$3
  shift 3
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; args=("$@"); }
  run "doctor-$name" EPD_VIRTUAL_BOARD="$board" EPD_VIRTUAL_FAULTS="$faults" "${env[@]}" -- "$doctor" "${args[@]}"
}
doctor_run pi4 pi4 ""
doctor_run pi5 pi5 ""
doctor_run pi5-no-chip4 pi5-no-chip4 ""
doctor_run chip-open pi4 chip-open
doctor_run chip-denied pi4 chip-denied
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  doctor_run chip-denied-unprivileged pi4 chip-denied
  runner=()
fi
doctor_run spi-open pi4 spi-open
doctor_run ce0-taken pi4 spi-open,line-used:8:fb_ili9341
doctor_run spi-denied pi4 spi-denied
doctor_run line-used pi4 line-used:25:other-program
doctor_run no-panel pi4 no-panel
doctor_run stuck-busy pi4 stuck-busy
doctor_run deaf-panel pi4 deaf-panel
doctor_run slow-reset pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=600
doctor_run stuck-reset pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=1300
doctor_run chip-and-spi pi4 chip-denied,spi-open
doctor_run json pi4 line-used:25:other-program -- --json
refresh_time=(EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=full=1200)
doctor_run show pi4 "" "${refresh_time[@]}" -- --show
doctor_run show-no-panel pi4 no-panel -- --show
doctor_run show-never-busy pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=full=200 -- --show
doctor_run show-untimed pi4 "" -- --show
twelve=$(grep -n '^cmd 12$' "$work/runs/doctor-pi4/out/wire.log" | cut -d: -f1)
refresh=$(grep -n '^cmd 20$' "$work/runs/doctor-show/out/wire.log" | tail -n 1 | cut -d: -f1)
doctor_run interrupted-INT pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:INT"
doctor_run interrupted-TERM pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:TERM"
doctor_run show-interrupted pi4 "" "${refresh_time[@]}" EPD_VIRTUAL_INTERRUPT="$refresh:INT" -- --show
doctor_run json-interrupted pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:TERM" -- --json
doctor_run help pi4 "" -- --help
doctor_run version pi4 "" -- --version
doctor_run bad-option pi4 "" -- --frobnicate
wall_busy=""

# The kernel front door's own programs under the preload, when the build has them.
preload=$build/virtual/libepd_virtual_kernel.so
ioctls=$build/tests/kernel_preload/kernel_ioctls
edge_events=$build/tests/kernel_preload/kernel_edge_events
if [ -f "$preload" ] && [ -x "$ioctls" ] && [ -x "$edge_events" ]; then
  kernel_run() {  # kernel_run NAME CASE [VAR=VALUE ...]
    local name=$1 case=$2
    shift 2
    run "kernel-ioctls-$name" EPD_VIRTUAL_VCD=out/trace.vcd "$@" LD_PRELOAD="$preload" -- "$ioctls" "$case"
  }
  kernel_run pi4 pi4
  kernel_run pi5 pi5 EPD_VIRTUAL_BOARD=pi5
  kernel_run pi5-no-chip4 pi5-no-chip4 EPD_VIRTUAL_BOARD=pi5-no-chip4
  kernel_run chip-open chip-open EPD_VIRTUAL_FAULTS=chip-open
  kernel_run spi-open spi-open EPD_VIRTUAL_FAULTS=spi-open
  kernel_run denied denied EPD_VIRTUAL_FAULTS=chip-denied,spi-denied
  kernel_run line-used line-used EPD_VIRTUAL_FAULTS=line-used:25:other-program
  run kernel-edge-events-counted LD_PRELOAD="$preload" -- "$edge_events"
  wall_busy=1
  run kernel-edge-events-panel EPD_VIRTUAL_TIMING=panel LD_PRELOAD="$preload" -- "$edge_events"
  wall_busy=""
fi

echo "$(wc -l < "$out_file") runs fingerprinted into $out_file"
