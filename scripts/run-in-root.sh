#!/usr/bin/env bash
# Runs a command for a Debian root filesystem of another architecture inside a
# new user + mount + pid namespace, where a binfmt_misc of its own (kernel 6.7
# and later) has Debian's qemu-user-static entry for ARCH registered: ARM
# programs run, and nothing is registered or mounted on the host.
#
#   run-in-root.sh ARCH DIR --host CMD...   CMD on the host's tree (the root at DIR)
#   run-in-root.sh ARCH DIR CMD...          CMD chrooted into DIR, with a /proc of
#                                           the namespace, a /dev of a few nodes
#                                           (no GPIO chip, no SPI) and /tmp and
#                                           /run empty
#
# Runs as root in the initial namespaces; the namespace maps every user and
# group to itself, so files that apt and dpkg make inside belong to the same
# users outside. The command's exit status is this script's. If this script
# or its caller is killed, a watcher ends the namespace (its first process,
# and with it every process in it): unshare's parent-death signal does not
# reach the command, whose credentials change when it gains its capabilities.
set -euo pipefail

usage() { echo "usage: $0 ARCH DIR [--host] CMD..." >&2; exit 2; }
[ $# -ge 3 ] || usage
arch=$1 dir=$(realpath "$2"); shift 2
mode=chroot
if [ "$1" = --host ]; then mode=host; shift; fi
[ $# -ge 1 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (to map users into the namespace)" >&2; exit 2; }

case "$arch" in
  arm64) qemu=aarch64 ;;
  armhf) qemu=arm ;;
  amd64) qemu="" ;;
  *) echo "$0: unknown architecture $arch (arm64, armhf, amd64)" >&2; exit 2 ;;
esac
entry=""
if [ -n "$qemu" ]; then
  for f in /usr/lib/binfmt.d/qemu-$qemu.conf /usr/share/binfmts/qemu-$qemu; do
    [ -e "$f" ] || continue
    if [ "${f#/usr/lib/binfmt.d/}" != "$f" ]; then
      entry=$(grep -m1 "^:qemu-$qemu:" "$f")
    fi
  done
  [ -n "$entry" ] || { echo "$0: no binfmt entry for qemu-$qemu (install qemu-user-static)" >&2; exit 2; }
  # F: the interpreter is opened now, so it runs inside the chroot too.
  flags=${entry##*:}
  case "$flags" in *F*) ;; *) entry="${entry}F" ;; esac
fi

# The namespace's own part: mounts, the registration, then the command.
inner='
set -euo pipefail
dir=$1 mode=$2 entry=$3; shift 3
if [ -n "$entry" ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
    { echo "run-in-root.sh: no binfmt_misc of its own in a user namespace (Linux 6.7 or later gives one; this is $(uname -r))" >&2; exit 1; }
  printf "%s" "$entry" > /proc/sys/fs/binfmt_misc/register
fi
if [ "$mode" = host ]; then exec "$@"; fi
# debootstrap in a container makes /proc a symlink to the host'"'"'s: a directory again.
if [ -L "$dir/proc" ]; then rm -f "$dir/proc"; mkdir "$dir/proc"; fi
mkdir -p "$dir/proc" "$dir/dev" "$dir/tmp"
mount -t proc proc "$dir/proc"
mount -t tmpfs -o mode=755,nosuid dev "$dir/dev"
for n in null zero full random urandom tty; do
  touch "$dir/dev/$n"; mount --bind "/dev/$n" "$dir/dev/$n"
done
mkdir "$dir/dev/pts" "$dir/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$dir/dev/pts"
ln -s pts/ptmx "$dir/dev/ptmx"
ln -s /proc/self/fd "$dir/dev/fd"
mount -t tmpfs -o mode=1777 tmp "$dir/tmp"
# /run as a booted system has it: empty, in memory (systemd-analyze writes there).
mount -t tmpfs -o mode=755,nosuid,nodev run "$dir/run"
mkdir -m 1777 "$dir/run/lock"
mount -t tmpfs -o mode=1777 shm "$dir/dev/shm"
cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
exec chroot "$dir" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive ${EPD_ROOT_ENV:-} "$@"
'

# The namespace is made unmapped; this script writes its identity maps (root
# in the initial namespace may), then lets the command start.
gate=$(mktemp -u)
mkfifo "$gate"
trap 'rm -f "$gate"' EXIT
unshare --user --mount --pid --fork --kill-child --propagation private \
  bash -c 'read -r _ < "$0"; exec bash -c "$1" run-in-root "${@:2}"' "$gate" "$inner" "$dir" "$mode" "$entry" "$@" &
ns=$!
own=$(readlink /proc/self/ns/user)
for _ in $(seq 200); do
  [ "$(readlink "/proc/$ns/ns/user" 2>/dev/null)" != "$own" ] && break
  sleep 0.05
done
[ "$(readlink "/proc/$ns/ns/user")" != "$own" ] || { echo "$0: the namespace did not start" >&2; exit 1; }
echo "0 0 4294967295" > "/proc/$ns/uid_map"
echo "0 0 4294967295" > "/proc/$ns/gid_map"

# The watcher: when this script or its caller is gone, the namespace's first
# process (the child of unshare) is killed, which ends every process in it.
self=$$ caller=$PPID
(
  trap '' HUP INT TERM
  while kill -0 "$self" 2>/dev/null && kill -0 "$caller" 2>/dev/null && kill -0 "$ns" 2>/dev/null; do
    sleep 1
  done
  if kill -0 "$ns" 2>/dev/null; then
    for child in $(cat "/proc/$ns/task/$ns/children" 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
    kill -KILL "$ns" 2>/dev/null || true
  fi
) </dev/null >/dev/null 2>&1 &
echo go > "$gate"
status=0
wait "$ns" || status=$?
exit "$status"
