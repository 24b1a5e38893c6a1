#!/usr/bin/env bash
# Faults the package install test must catch, each in an amd64 root (cached,
# as scripts/make-debian-root.sh keeps it): packages made here with dpkg-deb,
# and the install test run on them.
#   a package whose purge leaves a file     FAIL, the file listed as left behind
#   a unit naming a program that is missing FAIL from systemd-analyze verify
#   a virtual epaperd that answers nothing  FAIL from GET /api/status
#   a clean package                         passes, the file list as before
#   the installed preview unlike the host's FAIL (needs build-packages/amd64)
# and run-in-root.sh killed (SIGKILL) while its command runs: no process of
# the namespace is left. Exit status 0 when each case came out so.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/epaper-install-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
check() { # WHAT CONDITION...: counts and prints one case
  local what=$1; shift
  if "$@"; then echo "ok   $what"; passed=$((passed + 1)); else echo "FAIL $what"; failed=$((failed + 1)); fi
}

# package DIR NAME DEPENDS [POSTINST] [UNIT_EXEC] [PROGRAM SCRIPT]: a tiny
# amd64 package into DIR (PROGRAM, a path, holding the shell script SCRIPT).
package() {
  local dir=$1 name=$2 depends=$3 postinst=${4:-} unit=${5:-} program=${6:-} script=${7:-} tree=$work/src/$2
  rm -rf "$tree"
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/doc/$name" "$dir"
  {
    printf 'Package: %s\nVersion: 0.1\nArchitecture: amd64\nMaintainer: Tests <tests@localhost>\n' "$name"
    [ -z "$depends" ] || printf 'Depends: %s\n' "$depends"
    printf 'Description: a package for the install test'"'"'s own checks\n only that.\n'
  } > "$tree/DEBIAN/control"
  echo "$name" > "$tree/usr/share/doc/$name/README"
  if [ -n "$postinst" ]; then printf '#!/bin/sh\n%s\n' "$postinst" > "$tree/DEBIAN/postinst"; chmod 755 "$tree/DEBIAN/postinst"; fi
  if [ -n "$unit" ]; then
    mkdir -p "$tree/lib/systemd/system"
    printf '[Unit]\nDescription=trial\n[Service]\nExecStart=%s\n[Install]\nWantedBy=multi-user.target\n' "$unit" \
      > "$tree/lib/systemd/system/$name.service"
  fi
  if [ -n "$program" ]; then
    mkdir -p "$tree$(dirname "$program")"
    printf '#!/bin/sh\n%s\n' "$script" > "$tree$program"; chmod 755 "$tree$program"
  fi
  dpkg-deb --root-owner-group --build "$tree" "$dir/${name}_0.1_amd64.deb" > /dev/null
}
# DIR with a local repository of a stand-in liblgpio1, as the real one is served.
repo() {
  package "$1/lgpio-repo" liblgpio1 ""
  (cd "$1/lgpio-repo" && dpkg-scanpackages . > Packages 2> /dev/null)
}
run_test() { # DIR [ENV...]: the install test on DIR's packages, its output in DIR.log
  local dir=$1; shift
  env EPD_PACKAGES_DIR="$dir" "$@" scripts/run-package-install-test.sh amd64 > "$dir.log" 2>&1
}

repo "$work/leaky"
package "$work/leaky" epaper-leaky liblgpio1 "mkdir -p /var/lib/epaper-leaky && touch /var/lib/epaper-leaky/state"
status=0; run_test "$work/leaky" || status=$?
check "a purge that leaves a file fails, the file named" \
  test "$status" -ne 0 -a -n "$(grep -x '/var/lib/epaper-leaky/state' "$work/leaky.log")"

repo "$work/unit"
package "$work/unit" epaperd liblgpio1 "" /usr/bin/epaperd-is-not-there
status=0; run_test "$work/unit" || status=$?
check "a unit whose program is missing fails systemd-analyze verify" \
  test "$status" -ne 0 -a -n "$(grep '^FAIL systemd-analyze verify.*is not executable' "$work/unit.log")"

# A virtual epaperd that says it listens but answers nothing.
repo "$work/deaf"
package "$work/deaf" epaper-virtual liblgpio1 "" "" /usr/libexec/epaper-virtual/epaperd \
  'echo "epaperd: listening on http://127.0.0.1:9/ (state in /tmp)" >&2; exec sleep 60'
status=0; run_test "$work/deaf" || status=$?
check "a virtual epaperd that does not answer GET /api/status fails" \
  test "$status" -ne 0 -a -n "$(grep "^FAIL epaperd (virtual): port '9'" "$work/deaf.log")"

repo "$work/clean"
package "$work/clean" epaper-clean liblgpio1
status=0; run_test "$work/clean" || status=$?
check "a clean package passes, the file list as before" \
  test "$status" -eq 0 -a -n "$(grep '^ok   purge: the file list is as before' "$work/clean.log")"

if compgen -G 'build-packages/amd64/epaper-tools_*_amd64.deb' > /dev/null; then
  # The host's epaper_show turned half a turn: its preview is not the package's.
  host=""
  for b in build-test build; do [ -x "$b/virtual/epaper_show" ] && { host=$PWD/$b/virtual/epaper_show; break; }; done
  if [ -n "$host" ]; then
    mkdir -p "$work/turned/virtual"
    printf '#!/bin/sh\nexec %s --rotate 180 "$@"\n' "$host" > "$work/turned/virtual/epaper_show"
    chmod 755 "$work/turned/virtual/epaper_show"
    status=0
    EPD_HOST_BUILD=$work/turned scripts/run-package-install-test.sh amd64 > "$work/turned.log" 2>&1 || status=$?
    check "an installed preview unlike the host build's fails" \
      test "$status" -ne 0 -a -n "$(grep "^FAIL epaper_show --preview: the installed program's glass differs" "$work/turned.log")"
  fi
fi

# run-in-root.sh killed: its watcher ends the namespace's command.
mkdir -p "$work/empty"
scripts/run-in-root.sh amd64 "$work/empty" --host sleep 600 2> "$work/killed.err" &
runner=$!
children_named() { # PID NAME: the children of PID whose command is NAME
  local child
  for child in $(cat "/proc/$1/task/$1/children" 2> /dev/null || true); do
    [ "$(cat "/proc/$child/comm" 2> /dev/null || true)" = "$2" ] && echo "$child"
  done
  return 0
}
command=""
for _ in $(seq 100); do
  for ns in $(children_named "$runner" unshare); do command=$(children_named "$ns" sleep); done
  [ -n "$command" ] && break
  sleep 0.1
done
kill -KILL "$runner"
wait "$runner" 2> /dev/null || true
gone=no
for _ in $(seq 50); do
  if [ -n "$command" ] && ! kill -0 "$command" 2> /dev/null; then gone=yes; break; fi
  sleep 0.1
done
check "run-in-root.sh killed: the command in its namespace is ended" test -n "$command" -a "$gone" = yes
[ "$gone" = yes ] || { [ -n "$command" ] && kill -KILL "$command" 2> /dev/null; } || true

if [ "$failed" -ne 0 ]; then
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -n 15 "$log"; }; done
fi
echo "install-test-faults: $passed passed, $failed failed"
exit $((failed > 0))
