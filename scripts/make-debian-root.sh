#!/usr/bin/env bash
# Makes a Debian 12 (bookworm) root filesystem for ARCH (arm64, armhf, amd64)
# at DIR, with what the package install test needs already in it (libpng,
# libjpeg-turbo, python3, systemd, and cmake, g++ and pkg-config for building
# a program against libepaper-dev).
#
#   make-debian-root.sh ARCH DIR
#
# A finished root is kept as a tarball in ${EPD_ROOT_CACHE:-~/.cache/epaper-roots}
# (bookworm-ARCH.tar, with bookworm-ARCH.key naming what it holds) and unpacked
# from there when its key matches and it is recent; otherwise debootstrap's
# first stage runs on the host and its second stage, and the installs, under
# qemu-user-static in a namespace of their own (scripts/run-in-root.sh). The Debian mirror is the one
# this machine's apt uses. Runs as root. DIR must not exist or be empty.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

[ $# -eq 2 ] || { echo "usage: $0 ARCH DIR" >&2; exit 2; }
arch=$1 dir=$2
case "$arch" in arm64|armhf|amd64) ;; *) echo "$0: unknown architecture $arch" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root" >&2; exit 2; }
if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then echo "$0: $dir is not empty" >&2; exit 2; fi

suite=bookworm
extra=(libpng16-16 libjpeg62-turbo python3 systemd cmake g++ make pkg-config)
cache=${EPD_ROOT_CACHE:-$HOME/.cache/epaper-roots}
tarball=$cache/$suite-$arch.tar
key="$suite $arch minbase ${extra[*]}"

step() { printf '[%s] %s\n' "$(date +%T)" "$*"; }

# A root older than EPD_ROOT_MAX_AGE_DAYS (30) is made again: the archive
# moves on, and the root's packages with it.
max_age=${EPD_ROOT_MAX_AGE_DAYS:-30}
if [ -f "$tarball" ] && [ "$(cat "$tarball.key" 2>/dev/null)" = "$key" ] &&
   [ -n "$(find "$tarball" -mtime -"$max_age")" ]; then
  step "unpacking the cached $suite $arch root from $tarball"
  mkdir -p "$dir"
  tar -C "$dir" --numeric-owner -xpf "$tarball"
  chmod 755 "$dir"
  exit 0
fi

# The first "deb" source for the suite in this machine's apt sources, in
# either format (one-line .list or deb822 .sources).
mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++;
      if ($(i + 1) == s) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v s="$suite" '
      function flush() { if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " s " ") && enabled != "no") { split(uris, u, " "); print u[1]; found = 1 } types = suites = uris = ""; enabled = "" }
      /^[ \t]*$/ { flush(); if (found) exit; next }
      /^#/ { next }
      tolower($1) == "types:" { $1 = ""; types = substr($0, 2) }
      tolower($1) == "suites:" { $1 = ""; suites = substr($0, 2) }
      tolower($1) == "uris:" { $1 = ""; uris = substr($0, 2) }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) flush() }' "$f"
  done | head -n1
}
url=$(mirror)
[ -n "$url" ] || { echo "$0: no deb source for $suite in /etc/apt/sources.list(.d)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/epaper-root-$arch.XXXXXX")
trap 'rm -rf "$work" "$work.log"' EXIT
chmod 755 "$work"  # the root's /, which every user of the root must pass
start=$(date +%s)
step "first stage: debootstrap --foreign --arch $arch $suite from $url"
timeout 900 debootstrap --foreign --variant=minbase --arch "$arch" "$suite" "$work" "$url" > "$work.log" 2>&1 ||
  { tail -n 30 "$work.log" >&2; [ -f "$work/debootstrap/debootstrap.log" ] && tail -n 30 "$work/debootstrap/debootstrap.log" >&2; exit 1; }
first=$(date +%s)
step "first stage: $((first - start)) s"

# In a container debootstrap makes /proc a symlink to the host's; the second
# stage needs a directory. container=lxc skips its mknod test, which a user
# namespace refuses (the nodes themselves were made by the first stage).
if [ -L "$work/proc" ]; then rm -f "$work/proc"; mkdir "$work/proc"; fi
step "second stage$( [ "$arch" = amd64 ] || echo " under qemu-user-static")"
timeout --kill-after=10 1200 "$here/run-in-root.sh" "$arch" "$work" --host \
  env container=lxc chroot "$work" /debootstrap/debootstrap --second-stage > "$work.log" 2>&1 ||
  { tail -n 30 "$work.log" >&2; [ -f "$work/debootstrap/debootstrap.log" ] && tail -n 30 "$work/debootstrap/debootstrap.log" >&2; exit 1; }
second=$(date +%s)
step "second stage: $((second - first)) s"
if [ -L "$work/proc" ]; then rm -f "$work/proc"; mkdir "$work/proc"; fi

printf 'deb %s %s main\n' "$url" "$suite" > "$work/etc/apt/sources.list"
# No recommends: the test's installs pull only what the packages depend on.
printf 'APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n' > "$work/etc/apt/apt.conf.d/90epaper-test"
step "installing ${extra[*]}"
timeout --kill-after=10 1200 "$here/run-in-root.sh" "$arch" "$work" sh -c \
  "apt-get update -q && apt-get install -y -q ${extra[*]} && apt-get clean" > "$work.log" 2>&1 ||
  { tail -n 30 "$work.log" >&2; exit 1; }
installs=$(date +%s)
step "installs: $((installs - second)) s"
rm -f "$work.log"

mkdir -p "$cache"
# Renamed into place whole, so a run beside this one unpacks a finished root.
tar -C "$work" --numeric-owner -cpf "$tarball.part.$$" .
printf '%s\n' "$key" > "$tarball.key.part.$$"
mv "$tarball.part.$$" "$tarball"
mv "$tarball.key.part.$$" "$tarball.key"
step "cached as $tarball ($(du -h "$tarball" | cut -f1)); whole root: $(( $(date +%s) - start )) s"
mkdir -p "$dir"
tar -C "$dir" --numeric-owner -xpf "$tarball"
