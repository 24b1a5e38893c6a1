#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan (only they are
# built), replays each target's regression inputs, then fuzzes each from its
# seed corpus for FUZZ_SECONDS (default 300: a deeper local run; CI gives 45)
# and prints one line a target: inputs run, rate, coverage. Any crash, leak,
# timeout or sanitizer report fails the script; a rate below the target's
# floor is reported as a warning (a loaded machine runs slower).
#   FUZZ_SECONDS=600 scripts/run-fuzzers.sh         all targets, 10 min each
#   FUZZ_TARGETS="driver model" scripts/run-fuzzers.sh
#   FUZZ_PARALLEL=1 scripts/run-fuzzers.sh          all targets at once, one process each (CI)
#   BUILD_JOBS=6 scripts/run-fuzzers.sh             the build's parallel jobs (default: all cores)
# New inputs go to build-fuzz/corpus-<target>; the committed seeds
# (tests/fuzz/corpus/<target>) are only read. To shrink a grown corpus into
# the seeds: build-fuzz/tests/fuzz/<target>_fuzz -merge=1 NEW_DIR OLD_DIRS...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-300}
targets=${FUZZ_TARGETS:-gui driver model environment png show vcd epaper epaperd}

# The least inputs a second each target is meant to run.
floor() {
  case "$1" in
    gui | vcd) echo 5000 ;;
    driver | model | show) echo 1000 ;;
    *) echo 0 ;;
  esac
}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DEPD_BUILD_FUZZ=ON -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_BENCH=OFF \
  -DEPD_BUILD_GENERATORS=OFF -DEPD_BUSY_TIMEOUT_MS=1000 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build_targets=()
for target in $targets; do build_targets+=("${target}_fuzz"); done
cmake --build build-fuzz -j"${BUILD_JOBS:-$(nproc)}" --target "${build_targets[@]}"

# The programs' own output (the board's notes, the drawing library's
# messages) is closed; the fuzzer's and the sanitizers' reports stay. A single
# allocation over 512 MB is a finding (no input of any target needs one).
common=(-timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=512 -close_fd_mask=3)
# Every target's regression inputs first: each file is run once, and any
# failure stops the script before fuzzing.
for target in $targets; do
  binary="build-fuzz/tests/fuzz/${target}_fuzz"
  regressions="tests/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== ${target}_fuzz: replaying $(ls "$regressions" | wc -l) regression inputs"
    "$binary" "${common[@]}" "$regressions"/*
  else
    echo "== ${target}_fuzz: no regression inputs"
  fi
done

# Fuzzes one target from its seed corpus for $seconds; its log is
# build-fuzz/<target>-fuzz.log.
fuzz() {
  local target=$1
  mkdir -p "build-fuzz/corpus-$target"
  "build-fuzz/tests/fuzz/${target}_fuzz" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/${target}-" "build-fuzz/corpus-$target" "tests/fuzz/corpus/$target" \
    >"build-fuzz/${target}-fuzz.log" 2>&1
}

# With FUZZ_PARALLEL=1 the targets fuzz at the same time, one process each
# (as CI does, on a machine with a core for each); otherwise one after the
# other, so that each target's rate is its own.
declare -A pids status
for target in $targets; do
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    echo "== ${target}_fuzz for ${seconds}s (in parallel)"
    fuzz "$target" &
    pids[$target]=$!
  else
    echo "== ${target}_fuzz for ${seconds}s"
    status[$target]=0
    fuzz "$target" || status[$target]=$?
  fi
done
if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
  for target in $targets; do
    status[$target]=0
    wait "${pids[$target]}" || status[$target]=$?
  done
fi

summary=()
failed=0
for target in $targets; do
  log="build-fuzz/${target}-fuzz.log"
  if [ "${status[$target]}" -ne 0 ]; then
    tail -n 60 "$log"
    echo "== ${target}_fuzz failed (exit ${status[$target]}); the input is in build-fuzz/${target}-*" >&2
    failed=${status[$target]}
    continue
  fi
  echo "== ${target}_fuzz"
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::' "$log"
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' "$log")
  line="${target}_fuzz: ${inputs} inputs in ${seconds}s, ${rate}/s, coverage ${coverage}"
  if [ "$rate" -lt "$(floor "$target")" ]; then
    line="$line; WARNING: below the floor of $(floor "$target")/s"
  fi
  summary+=("$line")
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
