#!/bin/bash
# The package install test's part inside the Debian root (run there by
# scripts/run-package-install-test.sh, which lays out /opt/epaper-test):
#   debs/         the packages under test
#   lgpio-repo/   the local apt repository with liblgpio1 and liblgpio-dev
#   clock/        examples/clock, to build against libepaper-dev
#   picture.jpg   the JPEG whose preview is compared with the host build's
#   out/          what this script leaves for the host: preview.png, virtual-*/
# Each check prints "ok   NAME: ..." or "FAIL NAME: ..." and the script ends
# with the number failed as its status. Steps are timed ("time NAME: N.N s").
set -uo pipefail
exec 3>&1  # the times, past any redirection of a step's own output
t=/opt/epaper-test
failed=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
now() { date +%s.%N; }
timed() { # NAME CMD...: runs CMD, prints its time, returns its status
  local name=$1 start status; shift
  start=$(now)
  "$@"; status=$?
  awk -v a="$start" -v b="$(now)" -v n="$name" 'BEGIN { printf "time %s: %.1f s\n", n, b - a }' >&3
  return $status
}
# The tree's file list, without what is not files of the system or is
# rewritten by any apt run.
file_list() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache \
    -o -path /var/lib/apt/lists -o -path /var/log -o -path $t \) -prune -o -print | LC_ALL=C sort
}

ours=()
for deb in "$t"/debs/*.deb; do ours+=("$(dpkg-deb -f "$deb" Package)"); done
echo "packages: ${ours[*]}"

echo "deb [trusted=yes] file:$t/lgpio-repo ./" > /etc/apt/sources.list.d/epaper-lgpio.list
# The archive's lists too: a cached root's may be older than the archive.
timed "apt-get update" apt-get update -q > "$t/out/update.log" 2>&1 ||
  { tail -n 20 "$t/out/update.log"; fail "apt-get update failed"; }
file_list > "$t/out/files-before"

if timed "install" apt-get install -y -q "$t"/debs/*.deb > "$t/out/install.log" 2>&1; then
  ok "install: apt-get install ./*.deb"
else
  tail -n 30 "$t/out/install.log"; fail "install: apt-get install ./*.deb failed"; exit "$failed"
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${ours[@]}"; do installed "$p" || fail "install: $p is not installed"; done

# epaper_doctor: no GPIO chip in this root (its /dev has none).
if installed epaper-tools; then
  json=$(epaper_doctor --json); status=$?
  if printf '%s' "$json" | python3 -c '
import json, sys
report = json.load(sys.stdin)
chip = [c for c in report["checks"] if c["name"] == "GPIO chip"]
sys.exit(0 if chip and chip[0]["status"] == "FAIL" and "missing" in chip[0]["saw"] and report["exit_status"] == 1 else 1)
' && [ "$status" -eq 1 ]; then
    ok "epaper_doctor --json: exit 1, GPIO chip FAIL ($(printf '%s' "$json" | python3 -c 'import json,sys; print([c["saw"] for c in json.load(sys.stdin)["checks"] if c["name"] == "GPIO chip"][0])'))"
  else
    fail "epaper_doctor --json: exit $status, $json"
  fi

  if timed "epaper_show --preview" epaper_show --preview "$t/out/preview.png" "$t/picture.jpg"; then
    ok "epaper_show --preview: wrote out/preview.png (compared on the host)"
  else
    fail "epaper_show --preview failed"
  fi
fi

# The clock example against libepaper-dev: by CMake on each of its targets
# (epaper, epaper_static; virtual with epaper-virtual) and by pkg-config.
# There is no GPIO chip here, so on the panel's library it stops with lgpio's
# failure to open the chip (exit 1); on the virtual board it runs to its end.
clock_runs() { # NAME PROGRAM BOARD
  local name=$1 program=$2 board=$3 out status dir="$t/out/virtual-$1"
  if [ "$board" = virtual ]; then
    rm -rf "$dir"
    EPD_VIRTUAL_OUT="$dir" timeout 300 "$program" --start 2026-12-26T09:59 --minutes 2 > "$t/out/$name.log" 2>&1
    status=$?
    if [ "$status" -eq 0 ] && [ -s "$dir/wire.log" ] && ls "$dir"/*.png > /dev/null 2>&1; then
      ok "$name: ran on the virtual board, wire.log and glass in EPD_VIRTUAL_OUT"
    else
      fail "$name: exit $status on the virtual board: $(tail -n 3 "$t/out/$name.log")"
    fi
    return
  fi
  out=$(timeout 60 "$program" --start 2026-12-26T09:59 --minutes 1 2>&1); status=$?
  if [ "$status" -eq 1 ] && printf '%s' "$out" | grep -q '/dev/gpiochip0'; then
    ok "$name: built and ran; no GPIO chip: exit 1, \"$(printf '%s' "$out" | tail -n 1)\""
  else
    fail "$name: exit $status: $out"
  fi
}
if installed libepaper-dev; then
  boards=(epaper epaper_static)
  installed epaper-virtual && boards+=(virtual)
  for board in "${boards[@]}"; do
    build=/tmp/clock-$board
    if timed "clock by CMake on epaper::$board" sh -c "cmake -S $t/clock -B $build -DEPAPER_BOARD=$board > $build.log 2>&1 &&
          cmake --build $build >> $build.log 2>&1"; then
      clock_runs "clock (CMake, epaper::$board)" "$build/epaper_clock" "$board"
      if [ "$board" = epaper_static ] && readelf -d "$build/epaper_clock" | grep -q 'libepaper\.so'; then
        fail "clock (CMake, epaper::epaper_static): linked libepaper.so, not libepaper.a"
      fi
    else
      tail -n 20 "$build.log"; fail "clock (CMake, epaper::$board): the build failed"
    fi
  done
  if timed "clock by pkg-config" sh -c "g++ -std=c++20 -O1 -o /tmp/clock-pc $t/clock/main.cpp $t/clock/clock_face.cpp \
        \$(pkg-config --cflags --libs epaper) > /tmp/clock-pc.log 2>&1"; then
    clock_runs "clock (pkg-config)" /tmp/clock-pc epaper
  else
    cat /tmp/clock-pc.log; fail "clock (pkg-config): the build failed"
  fi
fi

# epaper-virtual: its programs on the virtual board, their wire.log and glass
# where EPD_VIRTUAL_OUT says; and the installed real-lgpio demo on the board's
# kernel front door (the preload library the package ships).
virtual_run() { # NAME PROGRAM ARGS...: runs with EPD_VIRTUAL_OUT, checks what it wrote
  local name=$1 dir="$t/out/virtual-$1" status; shift
  rm -rf "$dir"
  EPD_VIRTUAL_OUT="$dir" timeout 300 "$@" > "$t/out/$name.log" 2>&1; status=$?
  if [ "$status" -eq 0 ] && [ -s "$dir/wire.log" ]; then
    ok "$name: ran on the virtual board; in EPD_VIRTUAL_OUT: $(cd "$dir" && ls | tr '\n' ' ')"
  else
    fail "$name: exit $status on the virtual board: $(tail -n 3 "$t/out/$name.log")"
  fi
}
if installed epaper-virtual; then
  preload=""
  for program in $(dpkg -L epaper-virtual); do
    name=$(basename "$program")
    [ "$name" = libepd_virtual_kernel.so ] && preload=$program
    [ -f "$program" ] && [ -x "$program" ] || continue
    case "$name" in
      *.so|*.so.*) continue ;;
      epaper_show) args=("$t/picture.jpg") ;;
      epaper_clock) args=(--start 2026-12-26T09:59 --minutes 2) ;;
      epaper_replay) continue ;;  # reads a capture: none here
      epaperd) continue ;;        # a daemon: started and stopped below
      *) args=() ;;
    esac
    timed "$name (virtual)" virtual_run "$name-virtual" "$program" "${args[@]}"
    # Everything but the doctor, which sends no picture, leaves glass PNGs.
    if [ "$name" != epaper_doctor ] && ! ls "$t/out/virtual-$name-virtual"/*.png > /dev/null 2>&1; then
      fail "$name-virtual: no glass PNG in EPD_VIRTUAL_OUT"
    fi
  done
  if [ -n "$preload" ] && installed epaper-tools; then
    timed "epaper_demo_lgpio (kernel front door)" \
      virtual_run epaper_demo_lgpio-kernel env LD_PRELOAD="$preload" /usr/bin/epaper_demo_lgpio
  fi
fi

if installed epaperd; then
  unit=$(dpkg -L epaperd | grep -m1 '/systemd/system/epaperd\.service$')
  if [ -n "$unit" ] && out=$(systemd-analyze verify "$unit" 2>&1); then
    ok "systemd-analyze verify $unit${out:+: $out}"
  else
    fail "systemd-analyze verify ${unit:-(no epaperd.service in the package)}: $out"
  fi
  if getent passwd epaperd > /dev/null && id -nG epaperd | grep -qw spi && id -nG epaperd | grep -qw gpio; then
    ok "epaperd's user: $(id epaperd)"
  else
    fail "epaperd's user is missing or not in spi and gpio: $(id epaperd 2>&1)"
  fi
  # (Offline, on the root's unit files: no systemd runs here.)
  enabled=$(systemctl --root=/ is-enabled epaperd.service 2>&1)
  if [ "$enabled" = disabled ] && [ ! -e /etc/systemd/system/multi-user.target.wants/epaperd.service ]; then
    ok "epaperd.service installed disabled"
  else
    fail "epaperd.service on install: '$enabled', not disabled"
  fi
  # No GPIO chip here: the daemon on the panel's library refuses to start
  # (exit 1, lgpio's failure named, nothing sent) before it listens.
  out=$(timeout 60 epaperd --listen 127.0.0.1:0 --state /tmp/epaperd-real 2>&1); status=$?
  if [ "$status" -eq 1 ] && printf '%s' "$out" | grep -q '/dev/gpiochip0' && ! printf '%s' "$out" | grep -q listening; then
    ok "epaperd without a GPIO chip: exit 1, \"$out\""
  else
    fail "epaperd without a GPIO chip: exit $status: $out"
  fi
fi

# The virtual board's epaperd (epaper-virtual): it starts, answers
# GET /api/status on loopback and ends with status 0 on SIGTERM.
virtual_epaperd=/usr/libexec/epaper-virtual/epaperd
if installed epaper-virtual && [ -x "$virtual_epaperd" ]; then
  dir=$t/out/virtual-epaperd log=$t/out/virtual-epaperd.log
  rm -rf "$dir" /tmp/epaperd-virtual
  # --foreground: timeout passes on the SIGTERM to the daemon alone, not once
  # more to its process group (a second signal would end the daemon at once).
  EPD_VIRTUAL_OUT="$dir" timeout --foreground 120 "$virtual_epaperd" --listen 127.0.0.1:0 --state /tmp/epaperd-virtual 2> "$log" &
  pid=$!
  port=""
  for _ in $(seq 300); do  # 30 s at most for its first line
    port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")
    [ -n "$port" ] || ! kill -0 "$pid" 2> /dev/null && break
    sleep 0.1
  done
  status_json=""
  [ -n "$port" ] && status_json=$(python3 -c '
import json, sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/api/status", timeout=20) as reply:
    status = json.load(reply)
print(status["state"], status["panel"])' "$port" 2>&1)
  kill -TERM "$pid" 2> /dev/null
  wait "$pid"; status=$?
  if [ -n "$port" ] && [[ "$status_json" =~ ^(idle|refreshing|quiet)\ (awake|asleep)$ ]] && [ "$status" -eq 0 ]; then
    ok "epaperd (virtual): listened on 127.0.0.1:$port, GET /api/status: $status_json, exit 0 on SIGTERM"
  else
    fail "epaperd (virtual): port '${port}', status '${status_json}', exit $status: $(tail -n 3 "$log")"
  fi
fi

if installed python3-epaper; then
  # The real board's module imports; a Panel finds no GPIO chip here.
  if out=$(cd / && python3 -c '
import epaper
print(epaper.board(), epaper.__file__)
try:
    epaper.Panel()
except epaper.LinkSetupError as error:
    print("LinkSetupError:", error)
' 2>&1) && printf '%s' "$out" | grep -q '^real ' && printf '%s' "$out" | grep -q '^LinkSetupError:.*/dev/gpiochip0'; then
    ok "python3 -c 'import epaper; epaper.Panel()': $(printf '%s' "$out" | tr '\n' ' ')"
  else
    fail "python3 -c 'import epaper; epaper.Panel()': $out"
  fi
  if installed python3-epaper-virtual; then
    dir=$t/out/virtual-python
    rm -rf "$dir"
    if out=$(cd / && EPAPER_BOARD=virtual EPD_VIRTUAL_OUT="$dir" timeout 300 python3 -c '
import epaper
picture = epaper.Picture()
canvas = epaper.Canvas(picture)
canvas.text(10, 10, "Hello, panel", epaper.Font.SIZE24)
canvas.circle(200, 70, 30, epaper.Ink.RED, filled=True)
with epaper.Panel() as panel:
    panel.show(picture)
print(epaper.board())
' 2> "$t/out/virtual-python.log") && [ "$out" = virtual ] && [ -s "$dir/refresh-001.png" ]; then
      ok "EPAPER_BOARD=virtual python3: a picture shown; in EPD_VIRTUAL_OUT: $(cd "$dir" && ls | tr '\n' ' ')"
    else
      fail "EPAPER_BOARD=virtual python3: $out $(tail -n 3 "$t/out/virtual-python.log"); in EPD_VIRTUAL_OUT: $(ls "$dir" 2>&1 | tr '\n' ' ')"
    fi
  fi
  pycache=$(find /usr/lib/python3/dist-packages/epaper -name __pycache__)
  [ -n "$pycache" ] && echo "     (python3 wrote $pycache on import: the purge must remove it)"
fi

# Purge ours (the lgpio packages too, which came from the local repository)
# and what was pulled in for them; then the file list must be as before.
purge=()
for p in "${ours[@]}" liblgpio1 liblgpio-dev; do installed "$p" && purge+=("$p"); done
if timed "purge" sh -c "apt-get purge -y -q ${purge[*]} > $t/out/purge.log 2>&1 &&
      apt-get autoremove --purge -y -q >> $t/out/purge.log 2>&1"; then
  ok "purge: ${purge[*]}, and autoremove"
else
  tail -n 20 "$t/out/purge.log"; fail "purge failed"
fi
for p in "${purge[@]}"; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^[un]n' ||
    [ -z "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" ] || fail "purge: $p is still known to dpkg"
done
file_list > "$t/out/files-after"
rm -f /etc/apt/sources.list.d/epaper-lgpio.list
# dpkg keeps a backup of its database and apt its own bookkeeping: rewritten
# by every run, not files of any package.
apt_own='^/var/lib/dpkg/(status-old|available-old|diversions-old|statoverride-old|triggers/|lock)|^/var/lib/apt/extended_states$'
left=$(comm -13 "$t/out/files-before" "$t/out/files-after" | grep -Ev "$apt_own")
gone=$(comm -23 "$t/out/files-before" "$t/out/files-after" | grep -Ev "$apt_own")
if [ -z "$left$gone" ]; then
  ok "purge: the file list is as before the install ($(wc -l < "$t/out/files-after") paths)"
else
  [ -n "$left" ] && printf 'left behind:\n%s\n' "$left"
  [ -n "$gone" ] && printf 'gone:\n%s\n' "$gone"
  fail "purge: the file list differs from before the install"
fi
echo "$failed failed"
exit "$failed"
