#!/usr/bin/env bash
# Runs the program built on the real lgpio (BUILD/epaper_demo_lgpio) on the
# virtual board's kernel front door (BUILD/virtual/libepd_virtual_kernel.so
# in LD_PRELOAD), case by case, beside the virtual lgpio program
# (BUILD/virtual/epaper_demo_lgpio) on the same board settings, and compares
# what they did: standard output, exit status, standard error (the out
# directory's name aside, lgpio's own diagnostics left out), wire.log line
# for line, and the refresh PNGs and contact sheet byte for byte.
#
# Usage: run-kernel-preload-checks.sh BUILD_DIR [WORK_DIR [CASE ...]]
#   WORK_DIR  where the runs are kept (default BUILD_DIR/kernel-preload-checks)
#   CASE      run only these cases (pi4 no-panel stuck-busy chip-open spi-open
#             pi5 pi5-no-chip4 pi5-no-chip4-interrupted epaperd); default all
# epaperd (natively, when BUILD/epaperd was built): the daemon on the real
# lgpio through the front door beside BUILD/virtual/epaperd, each sent a
# picture over HTTP and stopped by SIGTERM once it is shown (below).
# EPD_RUN_EMULATOR, when set (e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu"),
# runs both programs under it, the preload passed to the guest with -E; the
# Raspberry Pi 5 cases are then left out: the shell that the program starts
# for its Pi 5 test is a host program, which a guest library cannot enter.
# Without a GPIO chip the program's busy waits must give up at once: in those
# cases the real-lgpio run's processor time must stay under half the build's
# busy limit (EPD_BUSY_TIMEOUT_MS in BUILD_DIR/CMakeCache.txt), where a wait
# that spun to the limit would take all of it (natively only: under an
# emulator the translation's own time is counted).
# Prints one line a case and "N passed, N failed"; exits 1 if any failed,
# 3 (with one line on stderr) when the build lacks one of the three files.
set -uo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

build=${1:?usage: $0 BUILD_DIR [WORK_DIR [CASE ...]]}
build="$(cd "$build" && pwd)"
work="${2:-$build/kernel-preload-checks}"
shift $(($# < 2 ? $# : 2))
only=("$@")
real_program="$build/epaper_demo_lgpio"
virtual_program="$build/virtual/epaper_demo_lgpio"
preload="$build/virtual/libepd_virtual_kernel.so"
emulator=${EPD_RUN_EMULATOR:-}
busy_limit_ms=$(sed -n 's/^EPD_BUSY_TIMEOUT_MS:[A-Z]*=//p' "$build/CMakeCache.txt" 2> /dev/null)

for f in "$real_program" "$virtual_program" "$preload"; do
  if [ ! -e "$f" ]; then
    echo "kernel preload checks: $f is missing (a build on the real lgpio has all three)" >&2
    exit 3
  fi
done

# Under qemu's -L SYSROOT the guest's ld.so is the sysroot's; its libc must
# be the sysroot's too. Otherwise the host's ld.so.cache can hand it a
# multiarch libc of another build, whose pthread_create (lgpio starts two
# threads) loops for ever with that ld.so.
guest_env=()
if [ -n "$emulator" ]; then
  read -r -a words <<< "$emulator"
  for ((i = 0; i + 1 < ${#words[@]}; i++)); do
    [ "${words[i]}" = -L ] && guest_env=(-E "LD_LIBRARY_PATH=${words[i + 1]}/lib")
  done
fi

# run DIR PROGRAM PRELOAD [VAR=VALUE ...]: one run into DIR (stdout, stderr,
# exit_code, seconds, cpu_ms: user and system time, out/). PRELOAD is the
# library to preload, or "-".
run() {
  local dir=$1 program=$2 lib=$3
  shift 3
  rm -rf "$dir"
  mkdir -p "$dir"
  local -a command=()
  if [ -n "$emulator" ]; then
    read -r -a command <<< "$emulator"
    command+=("${guest_env[@]}")
    [ "$lib" != - ] && command+=(-E "LD_PRELOAD=$lib")
  elif [ "$lib" != - ]; then
    command=(env "LD_PRELOAD=$lib")
  fi
  local start end status TIMEFORMAT='%3U %3S'
  start=$(date +%s)
  { time env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_BOARD -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_CALLS \
    -u EPD_VIRTUAL_MODEL -u EPD_VIRTUAL_DURATIONS -u EPD_VIRTUAL_TIMING -u EPD_VIRTUAL_INTERRUPT \
    EPD_VIRTUAL_OUT="$dir/out" "$@" timeout 300 "${command[@]}" "$program" \
    > "$dir/stdout" 2> "$dir/stderr" < /dev/null; } 2> "$dir/times"
  status=$?
  echo $status > "$dir/exit_code"
  end=$(date +%s)
  echo $((end - start)) > "$dir/seconds"
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$dir/times" > "$dir/cpu_ms"
}

# Standard error with the run's out directory named OUT, the summary's time on
# a panel as N (it counts the program's own time, which differs between the
# real library and the stand-in), and without lgpio's own diagnostic lines
# ("<date> <time> <function>: <text>"); under an
# emulator also without the host loader's refusal of the guest's preload in
# the host shell, cat and grep of the Pi 5 test.
normalized_stderr() {
  sed -e "s#$1/out#OUT#g" -e 's/; on a panel about [0-9]* s;/; on a panel about N s;/' "$1/stderr" \
    | grep -Ev '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+ lg[A-Za-z]+: ' \
    | { if [ -n "$emulator" ]; then grep -vF "ERROR: ld.so: object '$preload' from LD_PRELOAD cannot be preloaded"; else cat; fi; } \
    || true
}

# compare KERNEL_RUN VIRTUAL_RUN [REFERENCE_FAULTS]: prints what differs,
# returns 1 if anything does. A virtual run given a fault only to stand in for
# the kernel run's board has a start line of its own, or a clause of it, that
# the kernel run lacks; REFERENCE_FAULTS names the fault, and it is left out.
compare() {
  local k=$1 v=$2 ref_faults=${3:-} differ=0
  cmp -s "$k/stdout" "$v/stdout" || { echo "  standard output differs:"; diff "$k/stdout" "$v/stdout" | head -n 10; differ=1; }
  cmp -s "$k/exit_code" "$v/exit_code" || { echo "  exit status $(cat "$k/exit_code"), virtual $(cat "$v/exit_code")"; differ=1; }
  if ! diff <(normalized_stderr "$k") <(normalized_stderr "$v" | without_faults "$ref_faults") > /dev/null; then
    echo "  standard error differs:"
    diff <(normalized_stderr "$k") <(normalized_stderr "$v" | without_faults "$ref_faults") | head -n 10
    differ=1
  fi
  if ! diff "$k/out/wire.log" "$v/out/wire.log" > "$k/wire.diff" 2>&1; then
    echo "  wire.log differs ($(grep -c '^[<>]' "$k/wire.diff") lines; $k/wire.diff):"
    head -n 10 "$k/wire.diff"
    differ=1
  fi
  local k_pngs v_pngs
  k_pngs=$(cd "$k/out" && ls -- *.png 2> /dev/null)
  v_pngs=$(cd "$v/out" && ls -- *.png 2> /dev/null)
  if [ "$k_pngs" != "$v_pngs" ]; then
    echo "  PNG files differ: [$(echo $k_pngs)] against [$(echo $v_pngs)]"
    differ=1
  else
    for png in $k_pngs; do
      cmp -s "$k/out/$png" "$v/out/$png" || { echo "  $png differs"; differ=1; }
    done
  fi
  return $differ
}

# without_faults FAULTS: standard input without the start line's clause that
# names FAULTS (the whole line when it is the only clause).
without_faults() {
  if [ -z "$1" ]; then
    cat
  else
    awk -v line="virtual board: faults $1" -v clause="virtual board: faults $1; " \
      '$0 == line { next } index($0, clause) == 1 { $0 = "virtual board: " substr($0, length(clause) + 1) } { print }'
  fi
}

passed=0 failed=0
# check_case NAME BOARD FAULTS REFERENCE_FAULTS EXPECTED_LINE
#            [no-chip [VAR=VALUE ...]]
# The virtual program plays the same board, whose /proc/cpuinfo its Pi 5 test
# reads and whose chips its stand-in opens; EXPECTED_LINE must be in both
# outputs. "no-chip": the program has no GPIO chip, so its busy waits must
# not spin. VAR=VALUE settings go to both runs.
check_case() {
  local name=$1 board=$2 faults=$3 ref_faults=$4 expected=$5 no_chip=${6:-}
  shift $(($# < 6 ? $# : 6))
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then
    return
  fi
  local k="$work/$name/kernel" v="$work/$name/virtual"
  run "$k" "$real_program" "$preload" EPD_VIRTUAL_BOARD="$board" EPD_VIRTUAL_FAULTS="$faults" "$@"
  run "$v" "$virtual_program" - EPD_VIRTUAL_BOARD="$board" EPD_VIRTUAL_FAULTS="$ref_faults" "$@"
  local report ok=1
  local extra_faults=""
  [ "$faults" != "$ref_faults" ] && extra_faults="$ref_faults"
  report=$(compare "$k" "$v" "$extra_faults") || ok=0
  if ! grep -qxF -- "$expected" "$k/stdout"; then
    report+=$'\n'"  standard output lacks \"$expected\""
    ok=0
  fi
  if [ "$no_chip" = no-chip ] && [ -z "$emulator" ] && [ -n "$busy_limit_ms" ] &&
     [ "$(cat "$k/cpu_ms")" -ge $((busy_limit_ms / 2)) ]; then
    report+=$'\n'"  $(cat "$k/cpu_ms") ms of processor time: a busy wait spun (limit $busy_limit_ms ms)"
    ok=0
  fi
  if [ "$(cat "$k/seconds")" -gt 60 ]; then
    report+=$'\n'"  took $(cat "$k/seconds") s"
    ok=0
  fi
  if [ $ok = 1 ]; then
    echo "ok   $name (board $board${faults:+, fault $faults}; $(wc -l < "$k/out/wire.log") wire.log lines, $(cat "$k/seconds") s)"
    passed=$((passed + 1))
  else
    echo "FAIL $name (board $board${faults:+, fault $faults})"
    echo "$report" | sed '/^$/d'
    failed=$((failed + 1))
  fi
}

mkdir -p "$work"
check_case pi4 pi4 "" "" "open pi gpiochip"
check_case no-panel pi4 no-panel no-panel "e-Paper busy timeout!"$'\r'
check_case stuck-busy pi4 stuck-busy stuck-busy "e-Paper busy timeout!"$'\r'
check_case chip-open pi4 chip-open chip-open "gpiochip0 open failed" no-chip
check_case spi-open pi4 spi-open spi-open "lgpio lib init failed! "$'\r'
if [ -z "$emulator" ]; then
  check_case pi5 pi5 "" "" "open pi 5 gpiochip"
  # No /dev/gpiochip4: the program reports it and runs on without the panel's lines.
  check_case pi5-no-chip4 pi5-no-chip4 "" "" "gpiochip4 open failed" no-chip
  # Stopped by a signal there: the sleep command goes out over a link that was
  # never set up, so the program cannot say that the panel is asleep.
  check_case pi5-no-chip4-interrupted pi5-no-chip4 "" "" "interrupted" no-chip EPD_VIRTUAL_INTERRUPT=100
fi

# daemon_run DIR PROGRAM PRELOAD: epaperd started on 127.0.0.1 at a free
# port, sent docs/show-chart-before.png (POST /api/show), its job waited for,
# the glass fetched (GET /api/glass.png), then SIGTERM: DIR holds stderr,
# job_state, glass.png, exit_code and out/.
daemon_run() {
  local dir=$1 program=$2 lib=$3 port="" id="" state="" pid i
  rm -rf "$dir"
  mkdir -p "$dir"
  local -a command=("$program")
  [ "$lib" != - ] && command=(env "LD_PRELOAD=$lib" "$program")
  env -u EPD_VIRTUAL_FAULTS -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_CALLS -u EPD_VIRTUAL_MODEL \
    -u EPD_VIRTUAL_DURATIONS -u EPD_VIRTUAL_TIMING -u EPD_VIRTUAL_INTERRUPT EPD_VIRTUAL_BOARD=pi4 \
    EPD_VIRTUAL_OUT="$dir/out" "${command[@]}" --listen 127.0.0.1:0 --state "$dir/state" \
    > "$dir/stdout" 2> "$dir/stderr" < /dev/null &
  pid=$!
  for ((i = 0; i < 300; i++)); do
    port=$(sed -n 's#^epaperd: listening on http://127\.0\.0\.1:\([0-9]*\)/.*#\1#p' "$dir/stderr")
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -n "$port" ]; then
    id=$(curl -sf --max-time 60 --data-binary @"$repo/docs/show-chart-before.png" -H 'Content-Type: image/png' \
      "http://127.0.0.1:$port/api/show" | sed -n 's/.*"id":\([0-9]*\).*/\1/p')
    for ((i = 0; i < 600; i++)); do
      [ -n "$id" ] || break
      state=$(curl -sf --max-time 60 "http://127.0.0.1:$port/api/jobs/$id" | sed -n 's/.*"state":"\([a-z]*\)".*/\1/p')
      case "$state" in shown | failed | superseded) break ;; esac
      sleep 0.1
    done
    curl -sf --max-time 60 -o "$dir/glass.png" "http://127.0.0.1:$port/api/glass.png"
  fi
  echo "${state:-none}" > "$dir/job_state"
  kill -TERM "$pid" 2> /dev/null
  wait "$pid"
  echo $? > "$dir/exit_code"
}

# Both daemons show the picture, exit 0 on SIGTERM, serve the same glass and
# leave the same wire.log (the busy waits aside) and refresh PNGs, the panel
# asleep at the end.
check_epaperd() {
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" epaperd "* ]]; then
    return
  fi
  if [ -n "$emulator" ] || [ ! -e "$build/epaperd" ] || [ ! -e "$build/virtual/epaperd" ]; then
    echo "skip epaperd (${emulator:+under an emulator}${emulator:-not built in $build})"
    return
  fi
  local k="$work/epaperd/kernel" v="$work/epaperd/virtual" report="" d
  daemon_run "$k" "$build/epaperd" "$preload"
  daemon_run "$v" "$build/virtual/epaperd" -
  for d in "$k" "$v"; do
    [ "$(cat "$d/job_state")" = shown ] || report+=$'\n'"  $d: the job is $(cat "$d/job_state"), not shown"
    [ "$(cat "$d/exit_code")" = 0 ] || report+=$'\n'"  $d: exit status $(cat "$d/exit_code") after SIGTERM"
    tail -n 1 "$d/out/wire.log" | grep -q 'asleep=yes' || report+=$'\n'"  $d: wire.log does not end asleep"
  done
  cmp -s "$k/glass.png" "$v/glass.png" || report+=$'\n'"  GET /api/glass.png differs"
  # libepaper waits on edge events on the real lgpio and polls on the stand-in:
  # their reads of BUSY and their sleeps differ, every other line is the same.
  diff <(grep -Ev '^(busy|sleep [0-9]+)$' "$k/out/wire.log") <(grep -Ev '^(busy|sleep [0-9]+)$' "$v/out/wire.log") \
    > "$k/wire.diff" 2>&1 || report+=$'\n'"  wire.log differs, BUSY's reads and the sleeps aside ($k/wire.diff)"
  for png in $(cd "$v/out" && ls -- *.png 2> /dev/null); do
    cmp -s "$k/out/$png" "$v/out/$png" || report+=$'\n'"  $png differs"
  done
  if [ -z "$report" ]; then
    echo "ok   epaperd (board pi4; shown over HTTP, stopped by SIGTERM; $(wc -l < "$k/out/wire.log") wire.log lines)"
    passed=$((passed + 1))
  else
    echo "FAIL epaperd (board pi4)"
    echo "$report" | sed '/^$/d'
    for d in "$k" "$v"; do sed "s#^#  $d: #" "$d/stderr" | tail -n 5; done
    failed=$((failed + 1))
  fi
}
check_epaperd

echo "kernel-preload: $passed passed, $failed failed"
[ $failed = 0 ] && [ $passed -gt 0 ]
