#!/usr/bin/env bash
# The package's maintainer scripts, run as dpkg runs them against a scratch DPKG_ROOT: recorded
# stand-ins for the account, udev and systemd tools, and the real deb-systemd-helper (recorded
# too), whose enablement links and state are checked after each step of an install, remove,
# install again and purge. No user, group or unit of the host changes.
# Usage: maintainer_scripts.sh PACKAGING_DIR
set -euo pipefail
packaging=$1
scripts=$packaging/debian
unit=$packaging/systemd/touchscreen.service.in
helper=$(command -v deb-systemd-helper) || { echo "FAIL: no deb-systemd-helper (init-system-helpers)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

shims=$scratch/shims
calls=$scratch/calls
mkdir -p "$shims"
for tool in addgroup adduser systemctl udevadm deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$shims/$tool"
done
printf '#!/bin/sh\necho "deb-systemd-helper $*" >>"%s"\nexec "%s" "$@"\n' "$calls" "$helper" >"$shims/deb-systemd-helper"
# getent knows the accounts named in $EXISTING ("group:video passwd:touchscreen ...").
cat >"$shims/getent" <<'SHIM'
#!/bin/sh
case " $EXISTING " in *" $1:$2 "*) echo "$2:x:1:"; exit 0 ;; esac
exit 2
SHIM
chmod +x "$shims"/*

root=$scratch/root
# run SCRIPT ARGS...: the calls it made, one a line, with the options that do not matter cut.
run() {
    : >"$calls"
    if ! env PATH="$shims:$PATH" DPKG_ROOT="$root" EXISTING="${EXISTING:-}" DPKG_MAINTSCRIPT_PACKAGE=touchscreen \
        DPKG_MAINTSCRIPT_NAME="$1" "$scripts/$@" >"$scratch/out" 2>&1; then
        fail "$* failed: $(cat "$scratch/out")"
    fi
}
expect() { # name expected-calls
    if [ "$(cat "$calls")" != "$2" ]; then
        fail "$1: expected
$2
got
$(cat "$calls")"
    fi
}
systemd_runs() { mkdir -p "$root/run/systemd/system"; }
systemd_absent() { rm -rf "$root/run/systemd"; }
# dpkg unpacks the unit before postinst and has taken it away before postrm.
unit_unpacked() {
    mkdir -p "$root/usr/lib/systemd/system"
    sed 's|@TS_INSTALL_FULL_PROGRAM_DIR@|/usr/libexec/touchscreen|' "$unit" >"$root/usr/lib/systemd/system/touchscreen.service"
}
unit_gone() { rm -f "$root/usr/lib/systemd/system/touchscreen.service"; }
fresh_root() { rm -rf "$root"; mkdir -p "$root"; unit_unpacked; }

wants=/etc/systemd/system/multi-user.target.wants/touchscreen.service
mask=/etc/systemd/system/touchscreen.service
# enablement STEP enabled|disabled masked|unmasked: the links as systemd would find them at boot.
enablement() {
    local link=$root$wants got_enabled=disabled got_masked=unmasked
    if [ -L "$link" ]; then
        case $(readlink "$link") in
        */systemd/system/touchscreen.service) got_enabled=enabled ;;
        *) fail "$1: $wants leads to $(readlink "$link")" ;;
        esac
    fi
    [ -L "$root$mask" ] && [ "$(readlink "$root$mask")" = /dev/null ] && got_masked=masked
    [ "$got_enabled $got_masked" = "$2 $3" ] || fail "$1: the unit is $got_enabled and $got_masked, not $2 and $3"
}

all_accounts="group:touchscreen group:video group:render passwd:touchscreen"
create_user="adduser --quiet --system --ingroup touchscreen --no-create-home --home /var/lib/touchscreen --shell /usr/sbin/nologin touchscreen"
reload_udev="udevadm control --reload-rules
udevadm trigger --action=add --subsystem-match=i2c-dev --subsystem-match=backlight --subsystem-match=leds"
first_enable="deb-systemd-helper unmask touchscreen.service
deb-systemd-helper enable touchscreen.service"

echo "== first installation where systemd does not run (a chroot): accounts, and enabled"
fresh_root
systemd_absent
EXISTING="group:video" run postinst configure ""
expect "postinst, no systemd" "addgroup --quiet --system touchscreen
addgroup --quiet --system render
$create_user
$first_enable"
enablement "postinst in a chroot" enabled unmasked

echo "== first installation under systemd: enabled, udev and systemd reloaded, not started"
fresh_root
systemd_runs
EXISTING="$all_accounts" run postinst configure ""
expect "postinst, first installation" "$first_enable
$reload_udev
systemctl daemon-reload"
enablement "postinst under systemd" enabled unmasked

echo "== upgrade: the administrator's choice is kept, a running service restarts"
EXISTING="$all_accounts" run postinst configure 0.0.9
expect "postinst, upgrade" "deb-systemd-helper unmask touchscreen.service
deb-systemd-helper --quiet was-enabled touchscreen.service
deb-systemd-helper enable touchscreen.service
$reload_udev
systemctl daemon-reload
deb-systemd-invoke try-restart touchscreen.service"
enablement "upgrade of an enabled unit" enabled unmasked
# systemctl disable takes the link away; the helper's record of it stays.
rm "$root$wants"
EXISTING="$all_accounts" run postinst configure 0.0.9
grep -qx "deb-systemd-helper update-state touchscreen.service" "$calls" || fail "upgrade of a disabled unit: no update-state"
enablement "upgrade of a disabled unit" disabled unmasked

echo "== the groups postinst creates are exactly the unit's"
EXISTING="" run postinst configure ""
created=" $(sed -n 's/^addgroup .* \([^ ]*\)$/\1/p' "$calls" | tr '\n' ' ') "
named=" $(sed -n 's/^\(Group\|SupplementaryGroups\)=//p' "$unit" | tr '\n' ' ') "
for group in $named; do
    case $created in *" $group "*) ;; *) fail "the unit runs in group $group, which postinst never creates" ;; esac
done
for group in $created; do
    case $named in *" $group "*) ;; *) fail "postinst creates group $group, which the unit does not name" ;; esac
done

echo "== removal stops the service; an upgrade leaves it running"
run prerm remove
expect "prerm remove" "deb-systemd-invoke stop touchscreen.service"
run prerm upgrade 0.2.0
expect "prerm upgrade" ""
systemd_absent
run prerm remove
expect "prerm remove, no systemd" ""

echo "== install, remove, install again, remove and purge: the enablement through each"
fresh_root
systemd_absent
EXISTING="$all_accounts" run postinst configure ""
enablement "installed" enabled unmasked
mkdir -p "$root/var/lib/touchscreen" "$root/var/cache/touchscreen" "$root/etc/touchscreen"
touch "$root/var/lib/touchscreen/settings.conf" "$root/etc/touchscreen/config.toml"
unit_gone
systemd_runs
run postrm remove
expect "postrm remove" "deb-systemd-helper mask touchscreen.service
systemctl daemon-reload
udevadm control --reload-rules"
# Masked: the link that outlives the unit file starts nothing, and is the record for next time.
enablement "removed" enabled masked
[ -e "$root/var/lib/touchscreen/settings.conf" ] || fail "postrm remove deleted the state"
[ -d "$root/var/cache/touchscreen" ] || fail "postrm remove deleted the cache"
unit_unpacked
systemd_absent
# dpkg names the last configured version: the package's configuration files stayed.
EXISTING="$all_accounts" run postinst configure 0.1.0
enablement "installed again after remove" enabled unmasked
unit_gone
run postrm remove
enablement "removed again" enabled masked
run postrm purge
expect "postrm purge" "deb-systemd-helper purge touchscreen.service
deb-systemd-helper unmask touchscreen.service"
enablement "purged" disabled unmasked
left=$(cd "$root" && find etc/systemd var/lib/systemd ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "purge left the helper's links or state behind: $left"
[ ! -e "$root/var/lib/touchscreen" ] || fail "postrm purge kept the state"
[ ! -e "$root/var/cache/touchscreen" ] || fail "postrm purge kept the cache"
[ -e "$root/etc/touchscreen/config.toml" ] || fail "postrm purge deleted the configuration itself"
grep -q "userdel\|deluser\|delgroup" "$calls" && fail "postrm purge deleted the account"
unit_unpacked
EXISTING="$all_accounts" run postinst configure ""
enablement "installed after purge" enabled unmasked

echo "== an administrator's own mask survives an install"
fresh_root
mkdir -p "$root/etc/systemd/system"
ln -s /dev/null "$root$mask"
EXISTING="$all_accounts" run postinst configure ""
enablement "installed under the administrator's mask" enabled masked

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all maintainer script checks passed"
