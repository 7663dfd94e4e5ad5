#!/usr/bin/env python3
"""The board test's guest side: boots the image scripts/board made under qemu-system-x86_64, drives
it over a serial line and QMP, and prints one PASS/FAIL line per check with its evidence.
Exit status 0 when only the checks in EXPECTED_FAILURES failed."""

import argparse
import json
import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixels  # noqa: E402

# Checks known to fail on today's tree, with the work that mends each. Remove an entry when that
# work lands: from then on its failure fails the run.
EXPECTED_FAILURES = {}

SCREEN_W, SCREEN_H = 1280, 1024
WAKE_BOUND = 3.0 + 2.0  # s: the dark loop's pause, then the wake
PANEL_W, PANEL_H = 376, 960
OX, OY = (SCREEN_W - PANEL_W) // 2, (SCREEN_H - PANEL_H) // 2
# Page 1, in panel coordinates: what changes from one second to the next, or between two runs.
PAGE1_MASKS = [
    (0, 80, PANEL_W, 140),   # clock and date
    (12, 250, 352, 370),     # weather card
    (12, 640, 352, 300),     # activity card, with the host line
]
INDICATOR = (140, 4, 96, 22)  # the page indicator's four dots
CONTROL_CENTRE_ROWS = 440     # the pulled-down panel
# Over the panel: the brightness row (--snapshot draws the default level, not the settings file's)
# and the close button, which the tap on it lights.
CONTROL_CENTRE_MASKS = [(0, 55, PANEL_W, 75), (0, 385, PANEL_W, 55)]
MATCH = 0.99
SETTINGS = "/var/lib/touchscreen/settings.conf"
CONFIG = "/etc/touchscreen/config.toml"
SHARE = "/mnt/share"


class Guest:
    def __init__(self, args, accel, snapshot=False):
        self.out = args.out
        self.sock_dir = os.path.join(args.out, "sock")
        os.makedirs(self.sock_dir, exist_ok=True)
        self.share = os.path.join(args.out, "share")
        os.makedirs(self.share, exist_ok=True)
        os.chmod(self.share, 0o777)
        cmd_sock = os.path.join(self.sock_dir, "cmd")
        qmp_sock = os.path.join(self.sock_dir, "qmp")
        for s in (cmd_sock, qmp_sock):
            if os.path.exists(s):
                os.unlink(s)
        append = "root=/dev/vda rw console=tty0 console=ttyS0 panic=-1 systemd.firstboot=off"
        if accel == "tcg":
            append += " no_timer_check"
        self.console_log = os.path.join(args.out, f"console-{accel}.log")
        argv = ["qemu-system-x86_64", "-machine", "pc", "-m", "1024", "-smp", "2", "-no-reboot",
                "-kernel", args.kernel, "-initrd", args.initrd, "-append", append,
                "-drive", f"file={args.root},format=raw,if=virtio",
                "-drive", f"file={args.home},format=raw,if=virtio",
                "-vga", "none", "-device", "VGA,edid=on,xres=1280,yres=1024", "-display", "none",
                "-serial", f"file:{self.console_log}",
                "-chardev", f"socket,id=cmd,path={cmd_sock},server=on,wait=off", "-serial", "chardev:cmd",
                "-qmp", f"unix:{qmp_sock},server=on,wait=off", "-nic", "none",
                "-virtfs", f"local,path={self.share},mount_tag=share,security_model=none,id=share"]
        if accel == "kvm":
            argv += ["-accel", "kvm", "-cpu", "host"]
        else:
            argv += ["-accel", "tcg,thread=multi", "-cpu", "max"]
        if snapshot:
            argv.append("-snapshot")
        self.proc = subprocess.Popen(argv, stdout=open(os.path.join(args.out, "qemu.log"), "w"),
                                     stderr=subprocess.STDOUT)
        self.cmd = self._connect(cmd_sock)
        self.qmp = self._connect(qmp_sock)
        self.qmp_buf = b""
        self._qmp_read()  # greeting
        self._qmp({"execute": "qmp_capabilities"})
        self.buf = b""
        self.token = 0

    def _connect(self, path):
        for _ in range(100):
            if self.proc.poll() is not None:
                raise RuntimeError(f"qemu exited with {self.proc.returncode}; see {self.out}/qemu.log")
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                return s
            except OSError:
                time.sleep(0.1)
        raise RuntimeError(f"cannot connect to {path}")

    def _qmp_read(self):
        while b"\n" not in self.qmp_buf:
            chunk = self.qmp.recv(65536)
            if not chunk:
                raise RuntimeError("QMP closed")
            self.qmp_buf += chunk
        line, self.qmp_buf = self.qmp_buf.split(b"\n", 1)
        return json.loads(line)

    def _qmp(self, msg):
        self.qmp.sendall(json.dumps(msg).encode() + b"\n")
        while True:
            reply = self._qmp_read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise RuntimeError(f"QMP {msg['execute']}: {reply['error']}")

    def wait_ready(self, timeout):
        deadline = time.time() + timeout
        self.cmd.settimeout(2)
        while time.time() < deadline:
            if self.proc.poll() is not None:
                return False
            self.cmd.sendall(b"echo @@READY@@\n")
            try:
                chunk = self.cmd.recv(65536)
                self.buf += chunk
            except socket.timeout:
                continue
            if b"@@READY@@" in self.buf:
                time.sleep(1)
                self.buf = b""
                self.run("true", 30)  # drains the answers to the earlier calls
                return True
        return False

    def run(self, command, timeout=60):
        """(exit status, output) of a shell command in the guest, as root."""
        self.token += 1
        end = f"@@END{self.token}:"
        self.cmd.sendall(f"{command}\nprintf '\\n@@END%d:%d@@\\n' {self.token} $?\n".encode())
        deadline = time.time() + timeout
        pattern = re.compile(re.escape(end).encode() + rb"(\d+)@@\n")
        while True:
            m = pattern.search(self.buf)
            if m:
                text = self.buf[:m.start()].decode(errors="replace")
                self.buf = self.buf[m.end():]
                if text.endswith("\n"):
                    text = text[:-1]
                return int(m.group(1)), text.strip("\n")
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError(f"guest command timed out after {timeout} s: {command}")
            self.cmd.settimeout(left)
            try:
                chunk = self.cmd.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise RuntimeError("serial line closed")
            self.buf += chunk

    def out_of(self, command, timeout=60):
        return self.run(command, timeout)[1]

    def screendump(self, name):
        ppm = os.path.join(self.out, name + ".ppm")
        self._qmp({"execute": "screendump", "arguments": {"filename": ppm}})
        image = pixels.read_ppm(ppm)
        os.unlink(ppm)
        pixels.write_png(image, os.path.join(self.out, name + ".png"))
        return image

    def stop(self):
        try:
            self._qmp({"execute": "quit"})
        except Exception:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Board:
    def __init__(self, guest, args):
        self.g = guest
        self.args = args
        self.results = {}
        self.snap = {}

    def report(self, number, ok, evidence):
        self.results[number] = ok
        tag = "PASS" if ok else "FAIL"
        note = f" (expected to fail: {EXPECTED_FAILURES[number]})" if not ok and number in EXPECTED_FAILURES else ""
        print(f"{tag} {number}: {evidence}{note}", flush=True)

    def check(self, number, body):
        try:
            body()
        except Exception as e:  # a check that cannot run is a failing check, with its reason
            self.report(number, False, f"could not run: {type(e).__name__}: {e}")

    # --- guest helpers
    def main_pid(self):
        return int(self.g.out_of("systemctl show -p MainPID --value touchscreen") or 0)

    def restart(self, backend="auto", rotation=0, timeout=None):
        self.g.run(f"printf '[display]\\nbackend = \"{backend}\"\\nrotation = {rotation}\\n' > {CONFIG}")
        if timeout is not None:
            self.g.run(f"printf 'brightness=100\\ntimeout={timeout}\\n' > {SETTINGS} && chown touchscreen: {SETTINGS}")
        self.g.run("systemctl restart touchscreen")
        return self.wait_drawn()

    def wait_drawn(self, timeout=60):
        """The line naming the display output of the service's current run, once its picture is up."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            line = self.g.out_of("journalctl -u touchscreen -o cat _SYSTEMD_INVOCATION_ID="
                                 "$(systemctl show -p InvocationID --value touchscreen) | grep -m1 'display output'")
            if line:
                time.sleep(3)  # the first frames, and under TCG some slack
                return line.strip()
            time.sleep(1)
        raise TimeoutError("the dashboard named no display output within %d s" % timeout)

    def touch(self, gesture):
        self.g.run(f"echo '{gesture}' > /run/board-touch")

    def take_snapshots(self, name):
        """The dashboard's own --snapshot in the guest, outside the unit's sandbox."""
        folder = f"{SHARE}/{name}"
        rc, text = self.g.run(f"mkdir -p {folder} && TOUCHSCREEN_SETTINGS={SETTINGS} XDG_CACHE_HOME=/tmp/snapcache "
                              f"touchscreen --snapshot {folder} >/tmp/snapshot.log 2>&1", 120)
        if rc != 0:
            raise RuntimeError(f"--snapshot failed ({rc}): {self.g.out_of('tail -3 /tmp/snapshot.log')}")
        host = os.path.join(self.g.share, name)
        return {p: pixels.read_png(os.path.join(host, f"{p}.png"))
                for p in ("page1", "page2", "page3", "control-centre")}

    def centre(self, dump):
        return dump.crop(OX, OY, PANEL_W, PANEL_H)

    def margins_lit(self, dump):
        return dump.count_not_black([(0, 0, OX, SCREEN_H), (OX + PANEL_W, 0, SCREEN_W - OX - PANEL_W, SCREEN_H),
                                     (OX, 0, PANEL_W, OY), (OX, OY + PANEL_H, PANEL_W, SCREEN_H - OY - PANEL_H)])

    def page1_match(self, dump, rotation=0):
        ref = self.snap["page1"]
        if rotation == 90:
            glass = dump.crop((SCREEN_W - PANEL_H) // 2, (SCREEN_H - PANEL_W) // 2, PANEL_H, PANEL_W)
            good, total = pixels.compare(glass, ref.rotate90(), pixels.rotate_rects90(PAGE1_MASKS, PANEL_W, PANEL_H))
        else:
            good, total = pixels.compare(self.centre(dump), ref, PAGE1_MASKS)
        return good / total

    def indicator_match(self, dump, page):
        good, total = pixels.compare(self.centre(dump).crop(*INDICATOR), self.snap[page].crop(*INDICATOR))
        return good / total

    # --- the checks
    def check1(self):
        after_apt = self.args.enabled_after_apt
        self.g.run("systemctl is-active --wait touchscreen >/dev/null; sleep 1", 60)
        pid = self.main_pid()
        state = self.g.out_of("systemctl is-active touchscreen")
        user = self.g.out_of(f"ps -o user= -p {pid}") if pid else "(no process)"
        time.sleep(10)
        pid2 = self.main_pid()
        restarts = self.g.out_of("systemctl show -p NRestarts --value touchscreen")
        errors = self.g.out_of("{ journalctl -b -u touchscreen -p err -o cat; "
                               "journalctl -b -u touchscreen -o cat | grep -i 'error'; } | sort -u | head -5")
        ok = after_apt == "enabled" and state == "active" and user == "touchscreen" and pid == pid2 \
            and restarts == "0" and not errors
        self.report(1, ok, f"after apt install: '{after_apt}'; at boot {state} as '{user}' (PID {pid}, "
                           f"PID {pid2} 10 s later, {restarts} restarts); journal errors: "
                           f"{errors.replace(chr(10), ' | ') if errors else 'none'}")

    def check2(self):
        line = self.wait_drawn()
        dump = self.g.screendump("check2-auto")
        match = self.page1_match(dump)
        ok = "kms" in line.split(";")[0] and match >= MATCH
        self.report(2, ok, f"log: '{line}'; centre vs guest --snapshot page 1: {match:.2%} within ±8 "
                           f"(masked clock, weather, activity); {self.args.out}/check2-auto.png")

    def check3(self):
        parts, ok = [], True
        for backend, rotation in (("kms", 0), ("fbdev", 0), ("auto", 90)):
            line = self.restart(backend, rotation)
            name = f"check3-{backend}-{rotation}"
            match = self.page1_match(self.g.screendump(name), rotation)
            want = "kms" if backend == "auto" else backend
            good = match >= MATCH and want in line.split(";")[0]
            ok &= good
            parts.append(f"{backend} rotation {rotation}: {match:.2%} ('{line.split(';')[0]}', {name}.png)")
        self.report(3, ok, "; ".join(parts))

    def check4(self):
        parts, ok = [], True
        for backend in ("kms", "fbdev"):
            self.restart(backend)
            self.g.run("chvt 2")
            # logind starts the login prompt of VT 2 on the switch: under TCG it takes a while.
            for _ in range(10):
                time.sleep(1)
                vt2 = self.g.screendump(f"check4-{backend}-vt2")
                vt2_text, vt2_match = self.margins_lit(vt2), self.page1_match(vt2)
                if vt2_text > 0:
                    break
            self.g.run("chvt 1")
            back = time.time()
            dumps = []
            for i in range(4):
                time.sleep(max(0.0, back + 0.5 * (i + 1) - time.time()))
                dumps.append((time.time() - back, self.g.screendump(f"check4-{backend}-back{i + 1}")))
            whole = None
            for i, (t, d) in enumerate(dumps):
                if t <= 2.2 and self.page1_match(d) >= MATCH and self.margins_lit(d) == 0:
                    whole = (i, t)
                    break
            last = dumps[-1][1]
            good = vt2_text > 0 and vt2_match < 0.9 and whole is not None
            ok &= good
            parts.append(f"{backend}: VT 2 {vt2_text} lit margin px, dashboard {vt2_match:.0%}; after chvt 1 "
                         + (f"whole at {whole[1]:.1f} s" if whole else
                            f"not whole by {dumps[-1][0]:.1f} s: {self.page1_match(last):.2%} match, "
                            f"{self.margins_lit(last)} lit margin px")
                         + f" (check4-{backend}-*.png)")
        self.report(4, ok, "; ".join(parts))

    def check5(self):
        self.restart("auto")
        before = self.g.screendump("check5-before")
        t0 = time.time()
        self.g.run("systemctl stop touchscreen", 30)
        stop_s = time.time() - t0
        dumps = []
        for i in range(8):
            time.sleep(0.15)
            dumps.append(self.g.screendump(f"check5-stopped{i + 1}"))
        same, total = pixels.compare(self.centre(dumps[0]), self.centre(before), tolerance=0)
        text = dumps[0].count_not_black([(0, 0, OX, SCREEN_H)])
        diffs = []
        for a, b in zip(dumps, dumps[1:]):
            g, t = pixels.compare(a, b, tolerance=0)
            diffs.append(t - g)
        blinks = [d for d in diffs if 0 < d < 2000]
        ok = same / total < 0.9 and text > 0 and len(blinks) > 0
        self.report(5, ok, f"stop took {stop_s:.2f} s; centre unchanged from the dashboard: {same / total:.0%}; "
                           f"{text} lit px of console text left of the picture; changed px between dumps "
                           f"0.15 s apart: {diffs} (cursor blink: {'yes' if blinks else 'no'}); check5-*.png")
        self.g.run("systemctl start touchscreen")
        self.wait_drawn()

    def check6(self):
        self.restart("auto", timeout=30)
        started = time.time()
        time.sleep(max(0.0, started + 35 - time.time()))
        dpms_off = self.g.out_of("cat /sys/class/drm/card0-*/dpms | sort -u | tr '\\n' ' '").strip()
        dump_off = self.g.screendump("check6-off")
        lit = dump_off.count_not_black([(0, 0, SCREEN_W, SCREEN_H)])
        self.touch(f"tap 188 500")
        t0 = time.time()
        dpms_on, waited = "", 0.0
        # A dark screen's frame loop sleeps 3 s between looks at its events: the tap is seen when
        # the pause in progress ends, and the picture must then be back within 2 s.
        while time.time() - t0 < WAKE_BOUND:
            dpms_on = self.g.out_of("cat /sys/class/drm/card0-*/dpms | sort -u | tr '\\n' ' '").strip()
            waited = time.time() - t0
            if dpms_on == "On":
                break
            time.sleep(0.2)
        # Later than the bound is looked for only to say when it came.
        back = None
        while time.time() - t0 < 8.0:
            time.sleep(0.5)
            t = time.time() - t0
            match = self.page1_match(self.g.screendump("check6-woken"))
            if match >= MATCH:
                back = t
                break
        ok = dpms_off == "Off" and dpms_on == "On" and back is not None and back <= WAKE_BOUND
        self.report(6, ok, f"timeout=30: DPMS '{dpms_off}' 35 s after start, {lit} lit px on the glass; after a "
                           f"tap DPMS '{dpms_on}' at {waited:.1f} s, picture whole "
                           + (f"at {back:.1f} s" if back is not None else f"not by 8 s ({match:.2%})")
                           + " (check6-off.png, check6-woken.png)")
        self.restart("auto", timeout=0)

    def check7(self):
        self.restart("auto")
        self.touch("swipe 300 500 80 500")
        time.sleep(2)
        d2 = self.g.screendump("check7-swipe")
        p2, p1 = self.indicator_match(d2, "page2"), self.indicator_match(d2, "page1")
        self.touch("swipe 188 4 188 520")
        time.sleep(2)
        dc = self.g.screendump("check7-pulldown")
        rows = (0, 0, PANEL_W, CONTROL_CENTRE_ROWS)
        good, total = pixels.compare(self.centre(dc).crop(*rows), self.snap["control-centre"].crop(*rows),
                                     CONTROL_CENTRE_MASKS)
        cc_open = good / total
        self.touch("tap 188 410")  # the close button, across the open panel
        time.sleep(2)
        dx = self.g.screendump("check7-closed")
        good, total = pixels.compare(self.centre(dx).crop(*rows), self.snap["control-centre"].crop(*rows),
                                     CONTROL_CENTRE_MASKS)
        cc_closed, p2_after = good / total, self.indicator_match(dx, "page2")
        ok = p2 >= MATCH and p1 < 0.98 and cc_open >= MATCH and cc_closed < 0.8 and p2_after >= MATCH
        self.report(7, ok, f"swipe: indicator page 2 {p2:.1%} / page 1 {p1:.1%}; pull-down: top {CONTROL_CENTRE_ROWS} "
                           f"rows vs --snapshot control centre {cc_open:.1%}; tap on close: {cc_closed:.1%}, "
                           f"indicator page 2 {p2_after:.1%} (check7-*.png)")

    def check9(self):
        # From page 2, where check 7 left it.
        self.touch("swipe 300 500 80 500")
        time.sleep(2)
        dump = self.g.screendump("check9-page3")
        fresh = self.take_snapshots("snap-page3")["page3"]
        rows = (0, 0, PANEL_W, 330)  # the disks card, with room for four filesystems
        good, total = pixels.compare(self.centre(dump).crop(*rows), fresh.crop(*rows))
        pid = self.main_pid()
        q = "findmnt -rn -o TARGET,FSTYPE,SIZE -t ext4,tmpfs,vfat,btrfs,xfs"
        outside = self.g.out_of(f"{q} -T /home; {q} -T /")
        inside = self.g.out_of(f"nsenter -t {pid} -m {q} -T /home; nsenter -t {pid} -m {q} -T /")
        same_fs = outside == inside and "/home" in outside
        ok = same_fs and good / total >= 0.999
        self.report(9, ok, f"guest findmnt: [{outside.replace(chr(10), '; ')}]; in the service's namespace: "
                           f"[{inside.replace(chr(10), '; ')}]; disks card on the glass vs --snapshot outside "
                           f"the sandbox: {good / total:.2%} (check9-page3.png)")

    def check8_10(self):
        self.restart("auto")
        cursor = self.g.out_of("journalctl -u touchscreen -n 0 --show-cursor | sed -n 's/^-- cursor: //p'")
        pid = self.main_pid()
        hz = int(self.g.out_of("getconf CLK_TCK"))
        ticks = lambda: sum(int(v) for v in self.g.out_of(f"cut -d' ' -f14,15 /proc/{pid}/stat").split())
        t0, c0 = time.time(), ticks()
        time.sleep(60)
        t1, c1 = time.time(), ticks()
        cpu = (c1 - c0) / hz / (t1 - t0) * 100
        rss_kb = int(self.g.out_of(f"awk '/^VmRSS/ {{print $2}}' /proc/{pid}/status"))
        bound = self.accel == "kvm"
        ok = (cpu < 1.0 or not bound) and rss_kb < 45 * 1024
        self.report(8, ok, f"CPU at rest {cpu:.2f} % of a core over {t1 - t0:.0f} s"
                           + ("" if bound else " (TCG: printed without the bound)")
                           + f"; resident {rss_kb / 1024:.1f} MB (bound 45 MB)")
        time.sleep(max(0.0, t0 + 600 - time.time()))
        lines = self.g.out_of(f"journalctl -u touchscreen --after-cursor='{cursor}' -o cat | wc -l")
        size = self.g.out_of(f"journalctl -u touchscreen --after-cursor='{cursor}' -o export | wc -c")
        sample = self.g.out_of(f"journalctl -u touchscreen --after-cursor='{cursor}' -o cat | head -3")
        ok = int(lines) <= 10
        self.report(10, ok, f"journal over 10 min at rest: {lines} lines, {size} bytes (export)"
                            + (f"; first: {sample.replace(chr(10), ' | ')}" if sample else ""))


def probe_kvm(args):
    """KVM only where a guest boots under it; the answer is kept per kernel and QEMU."""
    if not os.path.exists("/dev/kvm"):
        return "tcg", "no /dev/kvm"
    qemu = subprocess.run(["qemu-system-x86_64", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    key = f"{os.uname().release} {qemu} {os.path.getsize(args.kernel)}"
    memo = os.path.join(args.cache, "kvm-probe")
    if os.path.exists(memo):
        with open(memo) as f:
            k, _, verdict = f.read().partition("\n")
        if k == key:
            accel, _, why = verdict.strip().partition(" ")
            return accel, why + " (probe kept in " + memo + ")"
    try:
        guest = Guest(args, "kvm", snapshot=True)
        booted = guest.wait_ready(90)
        guest.stop()
        verdict = "kvm a guest booted under KVM" if booted else "tcg a guest under KVM gave no shell within 90 s"
    except RuntimeError as e:
        with open(os.path.join(args.out, "qemu.log")) as f:
            said = " ".join(f.read().split())[:200]
        verdict = f"tcg QEMU under KVM did not start a guest: {e.__class__.__name__}: {said}"
    with open(memo, "w") as f:
        f.write(key + "\n" + verdict + "\n")
    accel, _, why = verdict.partition(" ")
    return accel, why


def main():
    ap = argparse.ArgumentParser()
    for name in ("kernel", "initrd", "root", "home", "out", "cache", "enabled-after-apt"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--full", action="store_true")
    args = ap.parse_args()

    accel, why = probe_kvm(args)
    print(f"board: accelerator {accel.upper()}: {why}", flush=True)
    t0 = time.time()
    guest = Guest(args, accel)
    try:
        if not guest.wait_ready(300):
            print(f"FAIL boot: no shell on the serial line; see {guest.console_log}")
            return 1
        print(f"board: guest up in {time.time() - t0:.0f} s ({guest.out_of('uname -r')})", flush=True)
        guest.run(f"mkdir -p {SHARE} && mount -t 9p -o trans=virtio,version=9p2000.L share {SHARE}")
        guest.run(f"cp {CONFIG} /root/config.toml.orig")
        b = Board(guest, args)
        b.accel = accel
        b.check(1, b.check1)
        try:
            b.snap = b.take_snapshots("snap")
        except Exception as e:
            print(f"board: the guest's --snapshot failed: {e}")
        b.check(2, b.check2)
        b.check(3, b.check3)
        b.check(4, b.check4)
        b.check(5, b.check5)
        b.check(6, b.check6)
        b.check(7, b.check7)
        b.check(9, b.check9)
        if args.full:
            b.check(8, b.check8_10)
            if 10 not in b.results:
                b.report(10, False, "not measured: check 8 could not run")
        with open(os.path.join(args.out, "journal.txt"), "w") as f:
            f.write(guest.out_of("journalctl -b -u touchscreen -o short-monotonic", 120))
    finally:
        guest.stop()
    unexpected = [n for n, ok in sorted(b.results.items()) if not ok and n not in EXPECTED_FAILURES]
    mended = [n for n in EXPECTED_FAILURES if b.results.get(n)]
    shots = sorted(f for f in os.listdir(args.out) if f.endswith(".png"))
    print(f"board: screendumps in {args.out}: {' '.join(shots)}")
    if mended:
        print(f"board: check(s) {mended} listed as expected to fail now pass: remove them from EXPECTED_FAILURES")
    print(f"board: {sum(b.results.values())} of {len(b.results)} checks passed; "
          + (f"unexpected failures: {unexpected}" if unexpected else "no unexpected failure"))
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
