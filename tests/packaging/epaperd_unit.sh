#!/bin/sh
# systemd reads the daemon's unit and sysusers.d entry without a complaint:
# systemd-analyze verify on the unit in a root of its own (the system's units,
# and a stand-in at the unit's ExecStart path, which verify needs to exist),
# which must print nothing; systemd-sysusers --dry-run on the entry, which
# must make the user epaperd and the groups spi and gpio it joins.
#   epaperd_unit.sh DEBIAN_DIR WORK_DIR SYSTEMD_ANALYZE SYSTEMD_SYSUSERS
set -eu
debian=$1 work=$2 analyze=$3 sysusers=$4
rm -rf "$work"
root=$work/root
mkdir -p "$root/usr/lib/systemd" "$root/etc/systemd/system" "$root/usr/bin"
ln -s usr/lib "$root/lib"
cp -R /usr/lib/systemd/system "$root/usr/lib/systemd/"
cp "$debian/epaperd.service" "$root/etc/systemd/system/"
program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$debian/epaperd.service")
[ -n "$program" ] || { echo "epaperd.service: no ExecStart"; exit 1; }
mkdir -p "$root$(dirname "$program")"
printf '#!/bin/sh\n' > "$root$program"
chmod +x "$root$program"
"$analyze" verify --root="$root" epaperd.service > "$work/verify.log" 2>&1 ||
  { echo "systemd-analyze verify failed:"; cat "$work/verify.log"; exit 1; }
[ ! -s "$work/verify.log" ] || { echo "systemd-analyze verify said:"; cat "$work/verify.log"; exit 1; }

: > "$root/etc/passwd"
: > "$root/etc/group"
"$sysusers" --root="$root" --dry-run "$(cd "$debian" && pwd)/epaperd.sysusers" > "$work/sysusers.log" 2>&1 ||
  { echo "systemd-sysusers failed:"; cat "$work/sysusers.log"; exit 1; }
for made in "group 'spi'" "group 'gpio'" "user 'epaperd'"; do
  grep -q "Creating $made" "$work/sysusers.log" || { echo "systemd-sysusers did not make $made:"; cat "$work/sysusers.log"; exit 1; }
done
echo "epaperd.service: systemd-analyze verify accepts it; epaperd.sysusers: the user epaperd and the groups spi and gpio"
