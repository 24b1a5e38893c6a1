#!/bin/sh
# Runs one program on the virtual board and keeps what it did in RUN_DIR:
# stdout, stderr, exit_code, milliseconds (wall time) and out/ (wire.log, PNGs).
#   run_program.sh RUN_DIR PROGRAM FAKE_BIN_DIR [STDIN=FILE] [VAR=VALUE ...] [-- ARGS ...]
# Standard input is FILE, else /dev/null. Faults and the trace come only from
# the VAR=VALUE given, never from the caller's environment. FAKE_BIN_DIR goes
# first on PATH: its `cat` stands for the board's /proc/cpuinfo, so the
# Raspberry Pi 5 test does not depend on this machine. EPD_RUN_EMULATOR, when
# set, runs the program (a cross build under qemu).
set -u
run_dir=$1 program=$2 fake_bin=$3
shift 3
unset EPD_VIRTUAL_FAULTS EPD_VIRTUAL_VCD
input=/dev/null
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case $1 in
    STDIN=*) input=${1#STDIN=} ;;
    *) export "$1" ;;
  esac
  shift
done
[ $# -gt 0 ] && shift

rm -rf "$run_dir"
mkdir -p "$run_dir"
start=$(date +%s%N)
PATH="$fake_bin:$PATH" EPD_VIRTUAL_OUT="$run_dir/out" ${EPD_RUN_EMULATOR:-} "$program" "$@" <"$input" >"$run_dir/stdout" 2>"$run_dir/stderr"
echo $? >"$run_dir/exit_code"
end=$(date +%s%N)
echo $(( (end - start) / 1000000 )) >"$run_dir/milliseconds"
exit 0
