#!/usr/bin/python3
"""Every key of the editor's table, typed on the Linux console of a virtual PC.

The same virtual PC as console_test.py (the Debian kernel of this machine,
an initramfs made here, the program on tty1 with TERM=linux). Keys are
pressed through QMP's send-key, so the guest's keyboard driver gets the
scancodes of a real keyboard, modifiers held down as a typist holds them:
Ctrl-N, Ctrl-] and Ctrl-\\ with Ctrl held, Ctrl-Home, Shift-Tab, the
Alt-letters, the F-keys with Shift and Ctrl, and the keypad with NumLock off
and on. After each configuration run the console's settings must be as
before it, and KATREL.CFG's first eight lines must
be what the key table's model gives (key_script prints the runs and the
answers); a run whose one key has a known fault may differ, and must, or
the fault is mended and leaves the list.

    keys_test.py PROGRAM KEY_SCRIPT

Exits 77 (skipped) where QEMU, a kernel in /boot or busybox-static is
missing, or the kernel cannot be read by this user.
"""

import base64
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_test import Machine  # noqa: E402

SKIP = 77
COLUMNS = 80
MENU = "Do You Want To Do? Change [C]onfig, [R]eset the Stats, or [Q]uit: "
QUESTIONS = [(5, "Enter Path and Filename to KAPost Log File: "),
             (6, "Enter Path and Filename to Areas.Bbs File : "),
             (7, "Enter Path and Filename to Output Display : "),
             (9, "Enter Bulletin Board Name As Wanted     : "),
             (10, "Enter Your Primary Mail Network Address : "),
             (11, "Display Stats To Screen [1] Yes / [0] No: "),
             (13, "Keep Log Info in Data File / Del KAPOST.LOG [1] Yes / 0 [No: "),
             (15, "What Ver. Of KAPost are you running (ie. 1.0, 1.1, or 1.2) : ")]
# Keys that begin longer ones (a lone ESC, a lone NUL) are followed by a
# pause, as a typist's next key would be, so that they arrive as keys.
PREFIXES = {"esc", "ctrl-bracket_left", "ctrl-2"}


class Keyboard:
    def __init__(self, machine):
        self.machine = machine

    def press(self, combination):
        keys = [{"type": "qcode", "data": name} for name in combination.split("-")]
        answer = self.machine.qmp({"execute": "send-key", "arguments": {"keys": keys, "hold-time": 10}})
        if "error" in answer:
            raise RuntimeError("send-key %s: %s" % (combination, answer["error"]))
        time.sleep(0.25 if combination in PREFIXES else 0.025)

    def type(self, strokes):
        for stroke in strokes:
            for combination in stroke.split():
                self.press(combination)


def row_text(screen, row):
    start = 4 + 2 * COLUMNS * (row - 1)
    return bytes(screen[start:start + 2 * COLUMNS:2]).decode("cp437")


def wait_for_text(machine, row, column, text, limit=20, key_line=None):
    """Whether the text comes to stand there (with the function-key line
    shown or hidden, when key_line says which)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        screen = machine.screen()
        if row_text(screen, row)[column - 1:column - 1 + len(text)] == text and \
                (key_line is None or row_text(screen, 25).startswith("1       2") == key_line):
            return True
        time.sleep(0.1)
    return False


def start(machine):
    # A run that went wrong may have left its program waiting on the console.
    machine.shell("kill -9 $(pidof ktrlcnfg) 2>/dev/null; sleep 0.2; rm -rf /run/k /run/rc; mkdir -p /run/k && cd /run/k && "
                  "(setsid -c sh -c 'ktrlcnfg; echo $? > /run/rc' </dev/tty1 >/dev/tty1 2>&1 &)")


def wait_exit(machine, limit=20):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        status = machine.shell("cat /run/rc 2>/dev/null").strip()
        if status:
            return status.decode()
        time.sleep(0.2)
    return None


def config_file(machine):
    out = machine.shell("test -f /run/k/KATREL.CFG && base64 /run/k/KATREL.CFG")
    return base64.b64decode(out.replace(b"\n", b"")) if out.strip() else None


def first_lines(data, count):
    return data.split(b"\r\n")[:count] if data is not None else []


def console_settings(machine):
    return machine.shell("stty -F /dev/tty1 -g").strip()


def type_run(machine, keyboard, run):
    """The first eight lines of KATREL.CFG after the run's keys, or why there are none."""
    before = console_settings(machine)
    start(machine)
    if not wait_for_text(machine, 5, 5, MENU):
        return None, "no menu"
    keyboard.type(["c", "ret"])
    key_line = False  # as Ctrl-T has left it so far
    for (row, prompt), entry in zip(QUESTIONS, run["entries"]):
        if not wait_for_text(machine, row, 5, prompt, key_line=key_line):
            return None, "question at row %d not asked with the key line %s" % (row, "shown" if key_line else "hidden")
        keyboard.type(entry["typed"])
        key_line ^= entry["typed"].count("ctrl-t") % 2 == 1
    status = wait_exit(machine)
    if status != "0":
        return None, "the program ended with %s" % status
    if console_settings(machine) != before:
        return None, "the console's settings were not given back"
    return first_lines(config_file(machine), 8), ""


def type_break(machine, keyboard, key):
    before = console_settings(machine)
    start(machine)
    if not wait_for_text(machine, 5, 5, MENU):
        return "no menu"
    keyboard.type(["c", "ret"])
    if not wait_for_text(machine, 5, 5, QUESTIONS[0][1]):
        return "no first question"
    keyboard.type(["a", "b", key["typed"]])
    if not wait_for_text(machine, 5, 49, "ab*Break*"):
        return "no break report after the typed text"
    for _ in range(20):  # past the report's key wait
        keyboard.press("spc")
        if machine.shell("cat /run/rc 2>/dev/null").strip():
            break
        time.sleep(0.3)
    if console_settings(machine) != before:
        return "the console's settings were not given back"
    return "KATREL.CFG was written" if config_file(machine) is not None else ""


def shown(line):
    return line.decode("latin-1").encode("unicode_escape").decode()


def main():
    program, key_script = sys.argv[1], sys.argv[2]
    kernels = sorted(glob.glob("/boot/vmlinuz-*"))
    if not shutil.which("qemu-system-x86_64") or not os.path.exists("/usr/bin/busybox"):
        print("skipped: needs qemu-system-x86 and busybox-static")
        return SKIP
    if not kernels:
        print("skipped: needs a kernel in /boot (linux-image-amd64)")
        return SKIP
    if not os.access(kernels[-1], os.R_OK):
        print("skipped: %s can be read only by root; run as root to type on the console" % kernels[-1])
        return SKIP
    plan = json.loads(subprocess.run([key_script], capture_output=True, text=True, check=True).stdout)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="console-keys-") as work:
        machine = Machine(program, kernels[-1], work)
        keyboard = Keyboard(machine)
        try:
            for run in plan["runs"]:
                want = [bytes.fromhex(line) for line in run["lines"]]
                saw, why = type_run(machine, keyboard, run)
                same = saw == want
                keys = ", ".join(run["keys"])
                if run["known_fault"] is not None:
                    if same:
                        failed += 1
                        print("%s now does what the table says: take it off the list of known faults  FAILED" % keys)
                    else:
                        print("known fault: %s: %s" % (keys, run["known_fault"]))
                    continue
                print("%-60s %s" % (keys, "ok" if same else "FAILED " + why))
                if same:
                    continue
                failed += 1
                asked = list(saw or [])
                if len(asked) >= 4:
                    asked[2], asked[3] = asked[3], asked[2]
                wanted = want[:2] + [want[3], want[2]] + want[4:]
                for i, entry in enumerate(run["entries"]):
                    got = shown(asked[i]) if i < len(asked) else "(none)"
                    print("    %s %s: want %r, got %r" % (entry["key"] or "(empty)",
                                                          "after insert mode" if i % 2 == 0 else "in overwrite mode",
                                                          shown(wanted[i]), got))
            for key in plan["breaks"]:
                why = type_break(machine, keyboard, key)
                print("%-60s %s" % (key["key"], "ok" if not why else "FAILED " + why))
                failed += bool(why)
        finally:
            machine.close()
    print("%d runs differ from the table" % failed if failed else "every key does what the table says")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
