#!/usr/bin/env python3
"""The udev rules on a table of devices: which ones they match and what their commands then do.
udev itself needs the devices (udevadm test) and Debian 12's has no `verify`, so the rules are
evaluated here for the keys they use (an unknown key fails the test rather than be skipped), and
the RUN commands run on a fixture tree with chgrp, chmod and setfacl recorded instead of run.
Usage: udev_rules.py RULES_FILE"""

import fnmatch
import os
import re
import shlex
import subprocess
import sys
import tempfile

TOKEN = re.compile(r'\s*([A-Z]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*,?')
MATCH_KEYS = {"SUBSYSTEM", "KERNEL", "ACTION", "ATTR"}
ASSIGN_KEYS = {"RUN", "GROUP", "MODE", "OWNER", "GOTO", "LABEL"}


def parse(path):
    rules = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            tokens, at = [], 0
            while at < len(line):
                m = TOKEN.match(line, at)
                if not m:
                    sys.exit(f"{path}:{number}: cannot read the rule from column {at + 1}: {line[at:]}")
                key, attr, op, value = m.groups()
                if key not in MATCH_KEYS | ASSIGN_KEYS:
                    sys.exit(f"{path}:{number}: key {key} is not one this test knows how to evaluate")
                tokens.append((key, attr, op, value))
                at = m.end()
            rules.append((number, tokens))
    return rules


def glob(pattern, value):
    # udev: fnmatch, with "|" between alternatives.
    return value is not None and any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def evaluate(rules, device):
    """What udev would do for device: (RUN commands, permission assignments)."""
    runs, perms = [], []
    labels = {v: i for i, (_, tokens) in enumerate(rules) for k, _, _, v in tokens if k == "LABEL"}
    i = 0
    while i < len(rules):
        _, tokens = rules[i]
        i += 1
        matched = True
        for key, attr, op, value in tokens:
            if key in MATCH_KEYS and op in ("==", "!="):
                actual = device["attrs"].get(attr) if key == "ATTR" else device[key.lower()]
                matched &= glob(value, actual) == (op == "==")
        if not matched:
            continue
        for key, attr, op, value in tokens:
            if key == "RUN":
                runs.append(value)
            elif key in ("GROUP", "MODE", "OWNER"):
                perms.append(f"{key}={value}")
            elif key == "GOTO":
                i = labels[value]
    return runs, perms


def run_commands(runs, device, scratch):
    """Runs what udev would run, /sys and /dev moved into scratch; returns the recorded calls."""
    calls = os.path.join(scratch, "calls")
    shims = os.path.join(scratch, "shims")
    os.makedirs(shims, exist_ok=True)
    for tool in ("chgrp", "chmod", "setfacl"):
        with open(os.path.join(shims, tool), "w") as f:
            f.write(f'#!/bin/sh\necho "{tool} $*" >>"{calls}"\n')
        os.chmod(os.path.join(shims, tool), 0o755)
    open(calls, "w").close()
    sys_root, dev_root = os.path.join(scratch, "sys"), os.path.join(scratch, "dev")
    devnode = "/dev/" + device["kernel"]
    problems = []
    for command in runs:
        # udev turns $devpath and $devnode into the device's and $$ into $; anything else after a
        # $ would be taken for a substitution it does not know.
        text = command.replace("$$", "\0")
        text = text.replace("/sys$devpath", sys_root + device["devpath"]).replace("$devnode", dev_root + devnode[4:])
        if "$" in text:
            problems.append(f"{command}: a $ that udev would take for its own substitution")
        text = text.replace("\0", "$")
        argv = shlex.split(text)
        if not argv[0].startswith("/"):
            problems.append(f"{command}: udev runs a program by its full path only")
        tool = os.path.basename(argv[0])
        if os.path.exists(os.path.join(shims, tool)):
            argv[0] = os.path.join(shims, tool)
        env = dict(os.environ, PATH=shims + ":" + os.environ["PATH"])
        if subprocess.run(argv, env=env).returncode != 0:
            problems.append(f"{command}: failed")
    with open(calls) as f:
        recorded = f.read().replace(scratch, "").splitlines()
    return recorded, problems


def sysfs_device(subsystem, kernel, files, action="add", attrs=None):
    return {"subsystem": subsystem, "kernel": kernel, "action": action, "attrs": attrs or {},
            "devpath": f"/class/{subsystem}/{kernel}", "files": files}


def granted(device, *names):
    calls = []
    for name in names:
        path = f"/sys{device['devpath']}/{name}"
        calls += [f"chgrp touchscreen {path}", f"chmod g+w {path}"]
    return calls


def bus(kernel, action="add"):
    return {"subsystem": "i2c-dev", "kernel": kernel, "action": action, "attrs": {},
            "devpath": f"/devices/virtual/i2c-dev/{kernel}", "files": []}


def table():
    rgb = sysfs_device("leds", "rgb:status", ["brightness", "multi_intensity", "trigger"],
                       attrs={"multi_intensity": "0 0 0"})
    panel = sysfs_device("backlight", "panel", ["brightness", "bl_power", "max_brightness"])
    bare_panel = sysfs_device("backlight", "dsi-0", ["brightness", "max_brightness"])
    triple = [sysfs_device("leds", name, ["brightness", "trigger"])
              for name in ("pca963x:red:indicator", "green:status", "pwm:blue")]
    plain = ["brightness", "trigger"]
    rows = [
        # (what, device, expected calls)
        ("the touch bus gets the group's ACL", bus("i2c-2"), ["setfacl -m g:touchscreen:rw /dev/i2c-2"]),
        ("and again on a change event", bus("i2c-2", "change"), ["setfacl -m g:touchscreen:rw /dev/i2c-2"]),
        ("not on its removal", bus("i2c-2", "remove"), []),
        ("another bus: nothing", bus("i2c-1"), []),
        ("a bus whose number starts with 2: nothing", bus("i2c-20"), []),
        ("a bus whose number ends with 2: nothing", bus("i2c-12"), []),
        ("the backlight: level and power", panel, granted(panel, "brightness", "bl_power")),
        ("a backlight without bl_power", bare_panel, granted(bare_panel, "brightness")),
        ("a removed backlight", sysfs_device("backlight", "panel", [], "remove"), []),
        ("a multicolour LED", rgb, granted(rgb, "brightness", "multi_intensity", "trigger")),
    ] + [(f"the triple's {d['kernel']}", d, granted(d, "brightness", "trigger")) for d in triple] + [
        ("the SD card's activity LED", sysfs_device("leds", "mmc0::", plain), []),
        ("a board LED with no colour", sysfs_device("leds", "ACT", plain), []),
        ("a keyboard's LED", sysfs_device("leds", "input3::capslock", plain), []),
        ("a white LED", sysfs_device("leds", "white:status", plain), []),
        ("red in another part of the name", sysfs_device("leds", "sys:redled:disk", plain), []),
        ("an empty multi_intensity", sysfs_device("leds", "status", plain, attrs={"multi_intensity": ""}), []),
        ("a removed LED", sysfs_device("leds", "rgb:status", [], "remove", {"multi_intensity": "0 0 0"}), []),
        ("a keyboard", {"subsystem": "input", "kernel": "event0", "action": "add", "attrs": {},
                        "devpath": "/devices/virtual/input/event0", "files": []}, []),
    ]
    return rows


def main():
    rules = parse(sys.argv[1])
    failures = 0
    for what, device, expected in table():
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "sys" + device["devpath"])
            os.makedirs(folder)
            os.makedirs(os.path.join(scratch, "dev"))
            for name in device["files"]:
                open(os.path.join(folder, name), "w").close()
            runs, perms = evaluate(rules, device)
            calls, problems = run_commands(runs, device, scratch)
        # No GROUP, MODE or OWNER anywhere: each would replace what an earlier rule gave.
        problems += [f"assigns {p}" for p in perms]
        if calls != expected:
            problems.append("expected\n    " + "\n    ".join(expected or ["(nothing)"]) +
                            "\n  got\n    " + "\n    ".join(calls or ["(nothing)"]))
        if problems:
            failures += 1
            print(f"FAIL: {what} ({device['subsystem']} {device['kernel']}, {device['action']}):\n  "
                  + "\n  ".join(problems))
        else:
            print(f"ok: {what}")
    if failures:
        print(f"{failures} case(s) failed")
        return 1
    print("all udev rule cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
