#!/usr/bin/env bash
# The unit as configured: the settings it must have, the ones that must never appear (each would
# change what the dashboard measures or take away a device it draws or reads on), and
# `systemd-analyze security` at 2.5 or lower.
# Usage: unit_settings.sh UNIT_FILE PROGRAM_DIR
set -euo pipefail
unit=$1 programs=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The value systemd uses for a single-valued key: its last assignment.
value() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
grep -q '@[A-Z_]*@' "$unit" && fail "a configure variable is left in $unit: $(grep -o '@[A-Z_]*@' "$unit" | head -1)"

echo "== settings it must have"
while IFS='|' read -r key want why; do
    [ -n "$key" ] || continue
    got=$(value "$key")
    [ "$got" = "$want" ] || fail "$key='$got', not '$want': $why"
done <<EOF
Type|notify|the program says when its first frame is up
NotifyAccess|main|the reader child must not speak for the service
WatchdogSec|30|a hung frame loop is restarted
ExecStopPost|-$programs/touchscreen --restore-panel|the panel as found, after a crash too
RuntimeDirectory|touchscreen|the record that --restore-panel reads
RuntimeDirectoryMode|0700|the record is the service's alone
User|touchscreen|the udev rules grant the group touchscreen
SupplementaryGroups|video render|the framebuffer and DRM cards; render nodes behind SDL's kmsdrm
ProtectHome|read-only|a separate /home is measured, not the empty cover over it
ProtectSystem|strict|only the state, cache and runtime folders are writable
PrivateTmp|yes|its own /tmp, on the same filesystem
NoNewPrivileges|yes|no set-user-ID way back to more
CapabilityBoundingSet||no capabilities at all
AmbientCapabilities||no capabilities at all
DevicePolicy|closed|only the devices listed
RestrictAddressFamilies|AF_UNIX AF_INET AF_INET6 AF_NETLINK|the journal, the forecast, the interface list
SystemCallArchitectures|native|no other ABI's system calls
RestrictNamespaces|yes|no namespaces of its own
RestrictRealtime|yes|no realtime scheduling
ProtectClock|yes|the clock is only read
ProtectKernelLogs|yes|the kernel log is not the dashboard's
ProtectKernelModules|yes|no modules loaded
RemoveIPC|yes|nothing left behind at stop
UMask|0077|its files are its own
EOF
environment=" $(sed -n 's/^Environment=//p' "$unit" | tr '\n' ' ') "
case $environment in *" XDG_RUNTIME_DIR=/run "*) ;; *) fail "Environment= lacks XDG_RUNTIME_DIR=/run (the record goes to /run/touchscreen): $environment" ;; esac
devices=$(sed -n 's/^DeviceAllow=//p' "$unit" | sort | tr '\n' ';')
# The console as systemd opens it and as the dashboard reopens it, framebuffers, DRM cards and
# render nodes, and the touch bus i2c-2 alone.
want_devices="/dev/char/89:2 rw;/dev/tty rw;/dev/tty1 rw;char-drm rw;char-fb rw;"
[ "$devices" = "$want_devices" ] || fail "DeviceAllow= gives '$devices', not '$want_devices'"
filters=$(sed -n 's/^SystemCallFilter=//p' "$unit" | tr '\n' ';')
[ "$filters" = "@system-service;~@privileged @resources;" ] || fail "SystemCallFilter= is '$filters'"

echo "== settings that must never appear"
while IFS='|' read -r key why; do
    [ -n "$key" ] || continue
    grep -q "^$key=" "$unit" && fail "$key= in the unit: $why"
done <<'EOF'
ProtectProc|hides other users' processes from the process list
ProcSubset|hides /proc's figures (memory, load, network)
PrivateUsers|maps the groups away: no device access through video, render or the ACL
PrivateNetwork|no interfaces to measure and no forecast
PrivateDevices|no panel, framebuffer or touch bus
ProtectKernelTunables|makes /sys read-only: the backlight and LED files are written there
ProtectHostname|a host name set after the start (by DHCP, hostnamectl) would never be shown
MemoryDenyWriteExecute|stops llvmpipe, where "auto" ends up at SDL's kmsdrm without a GPU driver
DynamicUser|a new user each start: the udev rules' group and the state folder's owner would not match
IPAddressDeny|the forecast comes from wherever its URL points
EOF

echo "== systemd-analyze security"
# --threshold is on the 0-100 scale: 25 is the 2.5 systemd prints.
if ! systemd-analyze security --offline=true --threshold=25 "$unit" >"${TMPDIR:-/tmp}/security.$$" 2>&1; then
    fail "systemd-analyze security rates the unit above 2.5: $(grep 'Overall exposure' "${TMPDIR:-/tmp}/security.$$")"
    grep '✗' "${TMPDIR:-/tmp}/security.$$" >&2 || true
fi
grep 'Overall exposure' "${TMPDIR:-/tmp}/security.$$" || true
rm -f "${TMPDIR:-/tmp}/security.$$"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all unit checks passed"
