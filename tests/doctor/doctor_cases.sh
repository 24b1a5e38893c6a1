#!/usr/bin/env bash
# epaper_doctor's checks against the virtual board's boards and faults: one
# row of the table a case, each run of the program into RUNS_DIR/<case>.
#   doctor_cases.sh PROGRAM RUNS_DIR [PRELOAD]
# PROGRAM is the virtual-board program (its kernel calls reach the board
# in-process) or, with PRELOAD (libepd_virtual_kernel.so), the program built
# on the real lgpio. Each runs as a user types it: the board is only
# EPD_VIRTUAL_BOARD, whose /proc/cpuinfo the program's Pi 5 test reads (its
# shell's cat is given the board's, in-process or through the preload). Each
# case checks the exit status, its lines (extended regular expressions, each
# matching one line of standard output), that no run takes 3 s, and what
# reached the panel (wire.log).
# EPD_RUN_EMULATOR, when set, runs the program (a cross build under qemu).
set -u
program=$1 runs=$2 preload=${3:-}
failures=0
fail() { echo "FAILED $1: $2" >&2; failures=$((failures + 1)); }

# Set for one run: `runner` goes before the program (e.g. setpriv), and
# `pause` ("SECONDS" or "SECONDS:SIGNAL") makes the run wait for the program
# to stop (EPD_VIRTUAL_INTERRUPT=N:STOP), send it SIGNAL if given, and
# continue it SECONDS later, as a user's Ctrl-Z, kill and fg would.
runner=() pause=""

# continue_after_stop PID: the pause above, bounded (3 s for the stop to come).
continue_after_stop() {
  local pid=$1 seconds=${pause%%:*} signal="" state
  [ "$pause" != "$seconds" ] && signal=${pause#*:}
  for _ in $(seq 300); do
    state=$(awk '{ print $3 }' "/proc/$pid/stat" 2> /dev/null) || return
    if [ "$state" = T ]; then
      [ -n "$signal" ] && kill -s "$signal" "$pid"
      sleep "$seconds"
      kill -s CONT "$pid"
      return
    fi
    sleep 0.01
  done
}

# run NAME BOARD FAULTS [VAR=VALUE ...] [-- ARGS ...]: one run into $runs/NAME.
run() {
  local name=$1 board=$2 faults=$3
  shift 3
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; args=("$@"); }
  local dir=$runs/$name
  rm -rf "$dir" && mkdir -p "$dir" && chmod 777 "$dir"
  local start end pid
  start=$(date +%s%N)
  # A script started in the background without job control hands its
  # children SIGINT ignored, and the programs keep an ignored signal ignored:
  # the interrupted cases need the signals' default dispositions.
  env --default-signal=HUP,INT,TERM -u EPD_VIRTUAL_VCD -u EPD_VIRTUAL_CALLS -u EPD_VIRTUAL_MODEL -u EPD_VIRTUAL_DURATIONS -u EPD_VIRTUAL_TIMING \
    -u EPD_VIRTUAL_INTERRUPT EPD_VIRTUAL_OUT="$dir/out" EPD_VIRTUAL_BOARD="$board" \
    EPD_VIRTUAL_FAULTS="$faults" ${preload:+LD_PRELOAD=$preload} "${env[@]}" \
    "${runner[@]}" ${EPD_RUN_EMULATOR:-} "$program" "${args[@]}" > "$dir/stdout" 2> "$dir/stderr" < /dev/null &
  pid=$!
  [ -n "$pause" ] && continue_after_stop "$pid"
  wait "$pid"
  echo $? > "$dir/exit_code"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) > "$dir/milliseconds"
}

# expect NAME EXIT SENT LINE...: SENT is "none" (no byte reached the panel),
# "asleep" (the panel answered and was left asleep) or "any".
expect() {
  local name=$1 code=$2 sent=$3
  shift 3
  local dir=$runs/$name before=$failures
  [ "$(cat "$dir/exit_code")" = "$code" ] || fail "$name" "exit status $(cat "$dir/exit_code"), not $code"
  for line in "$@"; do
    grep -Eq -- "$line" "$dir/stdout" || fail "$name" "no line matches: $line"
  done
  [ "$(cat "$dir/milliseconds")" -lt 3000 ] || fail "$name" "took $(cat "$dir/milliseconds") ms"
  case $sent in
    none) ! grep -Eq '^(cmd|data) ' "$dir/out/wire.log" || fail "$name" "bytes were sent to the panel" ;;
    asleep) grep -Eq '^end .* asleep=yes' "$dir/out/wire.log" && grep -q '^cmd 12$' "$dir/out/wire.log" ||
              fail "$name" "the panel was not reset and left asleep" ;;
  esac
  if [ "$failures" -gt "$before" ]; then
    echo "--- $name stdout:" >&2; cat "$dir/stdout" >&2
    echo "--- $name stderr:" >&2; cat "$dir/stderr" >&2
  fi
}

ok_all='^all 6 checks ok$'
# (a probe repeated because the doctor was held, under a loaded machine, says so at the end)
answered='^ok      panel: answered 0x12 \(software reset\): BUSY rose within [0-9.]+ ms and fell after [0-9.]+ ms; left asleep(; probed [23] times: .*)?$'
chip_skips=('^skipped lines: skipped \(the GPIO chip did not open\)$'
            '^skipped panel: skipped \(the GPIO chip did not open; nothing was sent\)$')

# The table: run, then what it must show.
run pi4 pi4 ""
expect pi4 0 asleep '^ok      board: Raspberry Pi 4 Model B Rev 1.4; kernel .+; user .+ \(groups .+\)$' \
  '^ok      GPIO chip: /dev/gpiochip0 \(the chip the programs open\): pinctrl-bcm2711, 58 lines$' \
  '^ok      lines: GPIO 17 \(RST\), GPIO 24 \(BUSY\), GPIO 25 \(DC\) are free$' \
  '^ok      SPI: /dev/spidev0.0 takes mode 0, 8-bit words, 8 MHz; GPIO 8 \(CE0\) is used by "spi0 CS0"$' \
  '^ok      busy line: GPIO 24 \(BUSY\) reads low with the pull-up: a powered panel drives it$' "$answered" "$ok_all"
grep -Eq '^(warn|FAIL|skipped)' "$runs/pi4/stdout" && fail pi4 "a check that is not ok"

run pi5 pi5 ""
expect pi5 0 asleep '^ok      board: Raspberry Pi 5 Model B Rev 1.0;' \
  '^ok      GPIO chip: /dev/gpiochip4 \(the chip the programs open on a Pi 5\): pinctrl-rp1, 54 lines$' "$answered" "$ok_all"

run pi5-no-chip4 pi5-no-chip4 ""
expect pi5-no-chip4 1 none \
  '^FAIL    GPIO chip: /dev/gpiochip4 \(the chip the programs open on a Pi 5\) is missing, and /dev/gpiochip0 is the RP1 \(pinctrl-rp1\)$' \
  "^        what to do: newer kernels number the RP1 gpiochip0 and Raspberry Pi OS's udev rules link /dev/gpiochip4 to it" \
  "${chip_skips[@]}" '^1 check failed: GPIO chip; 3 skipped$'

run chip-open pi4 chip-open
expect chip-open 1 none '^FAIL    GPIO chip: /dev/gpiochip0 \(the chip the programs open\) is missing$' \
  '^        what to do: `ls -l /dev/gpiochip\*` shows the chips' "${chip_skips[@]}" '^ok      SPI: '

# A refused device: a user is told to join its group, root (whom no group
# refuses) what else keeps it from the process; as nobody too when root runs this.
root_denied='^        what to do: the doctor runs as root, whom no missing group refuses: the system keeps '
denied_advice() {  # denied_advice GROUP PATH: the advice line for the user running the case
  if [ "$(id -u)" = 0 ] && [ ${#runner[@]} -eq 0 ]; then echo "$root_denied$2 from this process"
  else echo "^        what to do: join the group $1: \`sudo usermod -aG $1 \\\$USER\`, then log out and in again"; fi
}
run chip-denied pi4 chip-denied
expect chip-denied 1 none \
  '^FAIL    GPIO chip: /dev/gpiochip0 \(the chip the programs open\) is not open to user .+: Permission denied \(EACCES\)$' \
  "$(denied_advice gpio /dev/gpiochip0)" "${chip_skips[@]}"
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  run chip-denied-unprivileged pi4 chip-denied
  expect chip-denied-unprivileged 1 none '^FAIL    GPIO chip: .* is not open to user [^r].*: Permission denied \(EACCES\)$' \
    "$(denied_advice gpio /dev/gpiochip0)"
  grep -q "runs as root" "$runs/chip-denied-unprivileged/stdout" && fail chip-denied-unprivileged "root's advice to a user"
  runner=()
fi

run spi-open pi4 spi-open
expect spi-open 1 none '^FAIL    SPI: /dev/spidev0.0 is missing: SPI is not enabled \(GPIO 8, CE0, is free\)$' \
  '^        what to do: enable SPI: `sudo raspi-config`, Interface Options, SPI, Yes, and reboot; or add dtparam=spi=on to /boot/firmware/config.txt' \
  '^ok      busy line: ' '^skipped panel: skipped \(SPI is not usable; nothing was sent\)$' '^1 check failed: SPI; 1 skipped$'

# SPI on, but its chip select 0 held by another driver than spidev.
run ce0-taken pi4 spi-open,line-used:8:fb_ili9341
expect ce0-taken 1 none '^FAIL    SPI: /dev/spidev0.0 is missing, though GPIO 8 \(CE0\) is used by "fb_ili9341"$' \
  '^        what to do: SPI0.s chip select 0 belongs to another driver than spidev: look for a dtoverlay= line'

run spi-denied pi4 spi-denied
expect spi-denied 1 none '^FAIL    SPI: /dev/spidev0.0 is not open to user .+: Permission denied \(EACCES\)$' \
  "$(denied_advice spi /dev/spidev0.0)"

run line-used pi4 line-used:25:other-program
expect line-used 1 none '^FAIL    lines: GPIO 25 \(DC\) is used by "other-program"$' \
  '^        what to do: stop the program that holds it \("other-program"\)' \
  '^skipped busy line: skipped \(a panel line is in use\)$' '^1 check failed: lines; 2 skipped$'

run no-panel pi4 no-panel
expect no-panel 1 any \
  '^warn    busy line: GPIO 24 \(BUSY\) reads high with the pull-up and low with the pull-down: nothing drives it$' \
  '^FAIL    panel: BUSY stayed high for more than 1 s after the reset pulse \(nothing drives it\)$' \
  '^        what to do: nothing drives BUSY: no panel on the wires' '^1 check failed: panel; 1 warning: busy line$'

run stuck-busy pi4 stuck-busy
expect stuck-busy 1 any \
  '^warn    busy line: GPIO 24 \(BUSY\) reads high with the pull-up and with the pull-down: something holds it high$' \
  '^FAIL    panel: BUSY stayed high for more than 1 s after the reset pulse \(held high\)$' \
  '^        what to do: no power on the panel, BUSY on the wrong pin'
grep -Eq '^cmd (12|10)$' "$runs/stuck-busy/out/wire.log" && fail stuck-busy "a command was sent to a panel that stayed busy"
grep -q '^end .* violations=0 ' "$runs/stuck-busy/out/wire.log" || fail stuck-busy "the board logged violations"

run deaf-panel pi4 deaf-panel
expect deaf-panel 1 any '^ok      busy line: ' '^FAIL    panel: BUSY never rose after 0x12 \(software reset\)$' \
  '^        what to do: the controller did not receive the command: check DIN \(pin 19\), CLK \(pin 23\), CS \(pin 24\) and DC \(pin 22\)' \
  '^1 check failed: panel$'

# A slow fall is a warning up to 1 s, a FAIL past it (BUSY held for the
# software reset's time in real time; timed from the end of 0x12's transfer,
# which under an emulator ends a little after the board's period began).
run slow-reset pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=600
expect slow-reset 0 asleep \
  '^warn    panel: answered 0x12 \(software reset\): BUSY rose within [0-9.]+ ms and fell after (59[0-9]|6[0-9][0-9])\.[0-9] ms, slower than the expected 500 ms$' \
  '^6 checks ok, 1 warning: panel$'
run stuck-reset pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=1300
expect stuck-reset 1 any '^FAIL    panel: BUSY rose after 0x12 \(software reset\) and stayed high past 1 s$' '^1 check failed: panel$'
grep -q '^cmd 10$' "$runs/stuck-reset/out/wire.log" && fail stuck-reset "deep sleep sent to a busy panel"

# Two faults at once: both said, each with its own line.
run chip-and-spi pi4 chip-denied,spi-open
expect chip-and-spi 1 none '^FAIL    GPIO chip: .*Permission denied' '^FAIL    SPI: /dev/spidev0.0 is missing: SPI is not enabled$' \
  '^2 checks failed: GPIO chip, SPI; 3 skipped$'

# The same results as one JSON object (the consumer's quotes escaped).
run json pi4 line-used:25:other-program -- --json
expect json 1 none '^\{"program":"epaper_doctor","version":"[0-9.]+","checks":\[\{"name":"board","status":"ok",' \
  '\{"name":"lines","status":"FAIL","saw":"GPIO 25 \(DC\) is used by \\"other-program\\"","advice":"stop the program that holds it \(\\"other-program\\"\)[^"]*"\}' \
  '"failed":1,"warnings":0,"skipped":2,"summary":"1 check failed: lines; 2 skipped","interrupted":null,"exit_status":1\}$'
[ "$(wc -l < "$runs/json/stdout")" = 1 ] || fail json "more than one line"
if command -v python3 > /dev/null; then
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert [c["status"] for c in r["checks"]] == ["ok","ok","FAIL","ok","skipped","skipped"] and r["checks"][0]["advice"] is None, r' \
    "$runs/json/stdout" || fail json "not the JSON of the six results"
fi

# --show: one full refresh of the test pattern, then sleep; BUSY held for
# the refresh's time (here 1.2 s); with counted reads it falls at once, and a
# refresh never busy is no refresh.
refresh_time=(EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=full=1200)
run show pi4 "" "${refresh_time[@]}" -- --show
expect show 0 asleep "$answered" \
  '^ok      show: full refresh of the test pattern: busy for [0-9.]+ s \(typically about 15 s\); left asleep; the panel shows black, white and red bands$' \
  '^all 7 checks ok$'
grep -q '^refresh F7 refresh-001.png$' "$runs/show/out/wire.log" && [ -f "$runs/show/out/refresh-001.png" ] ||
  fail show "no full refresh with its picture"
run show-no-panel pi4 no-panel -- --show
expect show-no-panel 1 any '^skipped show: skipped \(the panel did not answer\)$'
# A refresh timed as a panel's that is over in 0.2 s did not drive the glass.
run show-never-busy pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=full=200 -- --show
expect show-never-busy 1 asleep \
  '^FAIL    show: full refresh of the test pattern: busy for only 0\.[0-9] s \(typically about 15 s\): the panel did not run the refresh; left asleep$' \
  '^        what to do: BUSY fell as soon as the refresh began' '^1 check failed: show$'
# The virtual program knows when the board does not time BUSY (counted
# reads, its default) and judges no time then; the real one cannot know.
if [ -z "$preload" ]; then
  run show-untimed pi4 "" -- --show
  expect show-untimed 0 asleep \
    "^ok      show: full refresh of the test pattern: not timed \\(the virtual board's counted reads lower BUSY after a few; EPD_VIRTUAL_TIMING=panel gives it the refresh's modelled time\\); left asleep; the panel shows black, white and red bands$"
fi

# SIGINT or SIGTERM while the panel is awake (right after 0x12): stopped in
# order, the panel put to sleep, the signal in wire.log, exit 128 + the signal.
twelve=$(grep -n '^cmd 12$' "$runs/pi4/out/wire.log" | cut -d: -f1)
for stop in INT:130 TERM:143; do
  name=interrupted-${stop%:*}
  run "$name" pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:${stop%:*}"
  expect "$name" "${stop#*:}" asleep '^interrupted: panel put to sleep$'
  tail -n 4 "$runs/$name/out/wire.log" | tr '\n' ' ' | grep -q "^cmd 10 data 01 signal ${stop%:*} end .* asleep=yes" ||
    fail "$name" "the panel was not put to sleep at the end"
  grep -q '^all 6 checks ok$' "$runs/$name/stdout" && fail "$name" "it went on to its summary"
done

# Ctrl-C during --show's refresh: said at once that the stop waits for it,
# then the panel put to sleep.
refresh=$(grep -n '^cmd 20$' "$runs/show/out/wire.log" | tail -n 1 | cut -d: -f1)
run show-interrupted pi4 "" "${refresh_time[@]}" EPD_VIRTUAL_INTERRUPT="$refresh:INT" -- --show
expect show-interrupted 130 asleep "^interrupted: waiting for the panel's refresh to end \(at most [0-9]+ s\)$" \
  '^interrupted: panel put to sleep$'
tail -n 4 "$runs/show-interrupted/out/wire.log" | tr '\n' ' ' | grep -q "^cmd 10 data 01 signal INT end .* violations=0 .* asleep=yes" ||
  fail show-interrupted "the refresh was not waited out and the panel put to sleep"

# --json stopped by a signal: still one JSON object, with the stop and the
# checks done before it; the waiting notice on standard error. The signal
# raised in the program after 0x12, and sent from outside during --show's
# refresh (the program stopped there, signalled, continued).
json_stopped() {  # json_stopped NAME SIGNAL DURING STATUSES...
  local name=$1 signal=$2 during=$3
  shift 3
  [ "$(wc -l < "$runs/$name/stdout")" = 1 ] || fail "$name" "not one line of standard output"
  command -v python3 > /dev/null || return
  python3 -c 'import json,sys
r = json.load(open(sys.argv[1]))
assert r["interrupted"] == {"signal": sys.argv[2], "during": sys.argv[3], "panel_put_to_sleep": True}, r["interrupted"]
assert [c["status"] for c in r["checks"]] == sys.argv[4:], r["checks"]
assert r["exit_status"] == 128 + {"SIGINT": 2, "SIGTERM": 15}[sys.argv[2]] and r["summary"].startswith("interrupted: panel put to sleep"), r' \
    "$runs/$name/stdout" "$signal" "$during" "$@" || fail "$name" "not the JSON of the stop and the checks before it"
}
run json-interrupted pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:TERM" -- --json
expect json-interrupted 143 asleep '^\{"program":"epaper_doctor",.*"interrupted":\{"signal":"SIGTERM","during":"panel","panel_put_to_sleep":true\},"exit_status":143\}$'
json_stopped json-interrupted SIGTERM panel ok ok ok ok ok
pause=0.2:INT
run json-show-signalled pi4 "" "${refresh_time[@]}" EPD_VIRTUAL_INTERRUPT="$refresh:STOP" -- --show --json
pause=""
expect json-show-signalled 130 asleep '"interrupted":\{"signal":"SIGINT","during":"show","panel_put_to_sleep":true\}'
json_stopped json-show-signalled SIGINT show ok ok ok ok ok ok
grep -q "^interrupted: waiting for the panel's refresh to end" "$runs/json-show-signalled/stderr" ||
  fail json-show-signalled "no waiting notice on standard error"

# The doctor stopped (Ctrl-Z, SIGSTOP) for 1.2 s while it times BUSY, right
# after 0x12 and during the fall (BUSY there 300 ms): its own pause is not
# taken for the panel's; it probes again and judges the probe it was not held in.
# A loaded machine or an emulator may hold it a second time (10 ms without
# the processor while it waits for the fall): a third probe then.
retried='; probed (2 times: the doctor itself was held \(stopped\) while it timed the first|3 times: the doctor itself was held \(stopped\) while it timed the first 2)$'
pause=1.2
run held-after-0x12 pi4 "" EPD_VIRTUAL_INTERRUPT="$twelve:STOP"
run held-in-fall pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=300 EPD_VIRTUAL_INTERRUPT="$((twelve + 1)):STOP"
# Held 0.1 s early in a 300 ms fall (the in-process board's period waits
# with it, so BUSY falls after about 400 ms): the fall's window holds neither
# the 500 ms nor the 1 s bound, so the probe stands as it was read.
pause=0.1
run held-briefly-in-fall pi4 "" EPD_VIRTUAL_TIMING=panel EPD_VIRTUAL_DURATIONS=reset=300 EPD_VIRTUAL_INTERRUPT="$((twelve + 1)):STOP"
pause=""
expect held-briefly-in-fall 0 asleep "^ok      panel: answered 0x12 \(software reset\): BUSY rose within [0-9.]+ ms and fell after (3[0-9][0-9]|4[0-9][0-9])\.[0-9] ms; left asleep$" "$ok_all"
expect held-after-0x12 0 asleep "^ok      panel: answered 0x12 \(software reset\): .*; left asleep$retried" "$ok_all"
expect held-in-fall 0 asleep "^ok      panel: answered 0x12 \(software reset\): BUSY rose within [0-9.]+ ms and fell after (29[0-9]|3[0-9][0-9])\.[0-9] ms; left asleep$retried" "$ok_all"

# Options.
run help pi4 "" -- --help
expect help 0 any '^usage: epaper_doctor \[--show\] \[--json\]$'
run version pi4 "" -- --version
expect version 0 any '^epaper_doctor [0-9]+\.[0-9]+\.[0-9]+$'
run bad-option pi4 "" -- --frobnicate
expect bad-option 2 any
grep -q "^epaper_doctor: unknown option '--frobnicate'" "$runs/bad-option/stderr" || fail bad-option "no line naming it"
[ -s "$runs/bad-option/stdout" ] && fail bad-option "printed checks"

[ "$failures" -eq 0 ] && echo "all cases passed ($program)"
exit $((failures > 0))
