#!/usr/bin/python3
"""The program on the Linux console of a virtual PC, cell by cell.

A QEMU PC boots the Debian kernel of this machine in VGA text mode 80x25
with an initramfs made here (busybox-static, the program and the libraries
it needs, the terminfo entry "linux"). The program runs on tty1 with
TERM=linux; keys are typed through QEMU's monitor, as a keyboard types
them, and the screen is read back from /dev/vcsa1 over the serial port:
every cell's code page 437 code and attribute byte, and the cursor. Each
screen must equal, byte for byte, what the program shows for the same keys
in the tests' emulator (console_model), which the other tests hold to the
screen model.

    console_test.py PROGRAM CONSOLE_MODEL

Exits 77 (skipped) where QEMU, a kernel in /boot or busybox-static is
missing, or the kernel cannot be read (it is root's alone on Debian).
"""

import base64
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
ROWS, COLUMNS = 25, 80

# sendkey names (US layout) and the bytes the Linux console sends for the
# same keys, with the keypad mode the program turns on. Ctrl-Left, Ctrl-Right
# and Ctrl-End are sent as the plain keys there; the emulator gets xterm's.
KEYS = {
    "ret": "\r", "backspace": "\x7f", "delete": "\x1b[3~", "insert": "\x1b[2~",
    "left": "\x1bOD", "right": "\x1bOC", "home": "\x1b[1~", "end": "\x1b[4~",
    "ctrl-t": "\x14", "ctrl-left": "\x1b[1;5D", "ctrl-right": "\x1b[1;5C",
    "ctrl-end": "\x1b[1;5F", "ctrl-b": "\x02",
    "ctrl-n": "\x0e", "ctrl-bracket_right": "\x1d", "ctrl-backslash": "\x1c", "ctrl-u": "\x15",
    "ctrl-home": "\x1b[1;5H", "shift-tab": "\x1b[Z",
}
SHIFTED = {":": "semicolon", '"': "apostrophe", "?": "slash", "_": "minus"}
PLAIN = {" ": "spc", ".": "dot", ",": "comma", "/": "slash", "\\": "backslash", ";": "semicolon", "-": "minus"}


def typed(text):
    """The key names that type `text`, and its bytes."""
    names = []
    for ch in text:
        if ch.islower() or ch.isdigit():
            names.append(ch)
        elif ch.isupper():
            names.append("shift-" + ch.lower())
        elif ch in PLAIN:
            names.append(PLAIN[ch])
        elif ch in SHIFTED:
            names.append("shift-" + SHIFTED[ch])
        else:
            raise ValueError("no key for %r" % ch)
    return names, text


def keys(*names):
    return list(names), "".join(KEYS[n] for n in names)


# Each run: the files before it, then steps, each ("keys", (names, bytes))
# or ("dump", name).
def config_run():
    steps = [("dump", "opening"), ("keys", typed("c")), ("keys", keys("ret")), ("dump", "question-1")]
    answers = [("/bbs/kapost.lxg", ["left", "left", "delete"], "o", "question-1-edited"),
               ("/bbs/areas.bbx", ["backspace", "home", "insert"], "c:", "question-2-inserting"),
               ("/bbs/katrel.ans", ["end", "ctrl-t"], "", "question-3-key-line"),
               ("My Bxard", ["ctrl-t", "ctrl-left", "right"], "o", "question-4-word-left"),
               ("1:234/567", ["home", "ctrl-right"], "", "question-5-word-right"),
               ("10", ["left", "ctrl-end"], "", "question-6-cut"),
               ("0", [], "", "question-7"),
               ("1.1", ["ctrl-b", "end"], "", "question-8")]
    for text, edits, more, name in answers:
        steps.append(("keys", typed(text)))
        if edits:
            steps.append(("keys", keys(*edits)))
        if more:
            steps.append(("keys", typed(more)))
        steps.append(("dump", name))
        steps.append(("keys", keys("ret")))
    steps.append(("dump", "closing"))
    return {}, steps


def reset_run():
    return ({"KATREL.DAT": b"statistics\r\n", "KATREL.BAK": b"backup\r\n"},
            [("keys", typed("r")), ("keys", keys("ret")), ("dump", "reset")])


def redo_run():
    return {}, [("keys", typed("q,")), ("keys", keys("ret")), ("dump", "redo-from-start"),
                ("keys", typed("q")), ("keys", keys("ret")), ("dump", "quit")]


# Keys whose modified forms the console sends as the plain ones, typed with
# the modifier held, and the answer the key table gives (on the menu
# question, from row 5, column 71): a Ctrl key typed as its own byte stays
# itself although Ctrl is held.
def modifiers_run():
    cases = [("abc", ["home", "ctrl-n"], "d", "abcd"),
             ("abc", ["ctrl-bracket_right"], "X", "abX"),
             ("abc", ["home", "ctrl-backslash"], "X", "aXc"),
             ("one two", ["ctrl-left"], "X", "one Xwo"),
             ("abc", ["ctrl-home"], "X", "abcX"),
             ("abc", ["shift-tab"], "X", "abcX")]
    steps = []
    for text, edits, more, answer in cases:
        steps += [("keys", typed(text)), ("keys", keys(*edits)), ("keys", typed(more)),
                  ("expect", (5, 71, answer + "   ")), ("keys", keys("ctrl-u"))]
    steps += [("keys", typed("q")), ("keys", keys("ret"))]
    return {}, steps


RUNS = {"config": config_run, "reset": reset_run, "redo": redo_run, "modifiers": modifiers_run}

INIT = """#!/bin/sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo 1 > /proc/sys/kernel/printk
export PATH=/usr/bin:/bin HOME=/ TERM=linux LANG=C
stty -F /dev/ttyS0 raw -echo
exec sh -c 'echo @@ready; while IFS= read -r line; do (eval "$line"); echo @@done; done' \\
    </dev/ttyS0 >/dev/ttyS0 2>&1
"""


def cpio_entry(name, mode, data=b"", rdev=(0, 0), counter=[0]):
    counter[0] += 1
    name = name.encode() + b"\0"
    fields = (counter[0], mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name), 0)
    out = ("070701" + "".join("%08X" % v for v in fields)).encode() + name
    out += b"\0" * (-len(out) % 4) + data
    return out + b"\0" * (-len(out) % 4)


def initramfs(program, path):
    files = {"/init": (INIT.encode(), 0o755), "/bin/busybox": (open("/usr/bin/busybox", "rb").read(), 0o755),
             "/usr/bin/ktrlcnfg": (open(program, "rb").read(), 0o755)}
    libraries = []
    for line in subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split()
        library = parts[2] if "=>" in parts and len(parts) > 3 else parts[0]
        if library.startswith("/"):
            libraries.append(library)
    # libtinfo is opened when the terminal is described, so ldd does not name it.
    opened = re.search(rb"libtinfo\.so\.[0-9]+", files["/usr/bin/ktrlcnfg"][0])
    if opened:
        for line in subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout.splitlines():
            if line.strip().startswith(opened.group(0).decode() + " ") and "x86-64" in line:
                libraries.append(line.split("=>")[1].strip())
                break
    for library in libraries:
        files[library] = (open(os.path.realpath(library), "rb").read(), 0o755)
    entry = next(p for p in ("/usr/share/terminfo/l/linux", "/lib/terminfo/l/linux") if os.path.exists(p))
    files[entry] = (open(os.path.realpath(entry), "rb").read(), 0o644)
    folders = {"/proc", "/sys", "/dev", "/run", "/tmp"}
    for name in files:
        folder = os.path.dirname(name)
        while folder != "/":
            folders.add(folder)
            folder = os.path.dirname(folder)
    out = b"".join(cpio_entry(d.lstrip("/"), 0o40755) for d in sorted(folders))
    out += cpio_entry("dev/console", 0o20600, rdev=(5, 1)) + cpio_entry("bin/sh", 0o120777, b"busybox")
    for name, (data, mode) in sorted(files.items()):
        out += cpio_entry(name.lstrip("/"), 0o100000 | mode, data)
    out += cpio_entry("TRAILER!!!", 0)
    with open(path, "wb") as f:
        f.write(out)


class Machine:
    def __init__(self, program, kernel, work):
        self.work = work
        initrd = os.path.join(work, "initramfs.cpio")
        initramfs(program, initrd)
        serial, monitor = os.path.join(work, "serial"), os.path.join(work, "monitor")
        accel = "tcg"  # software emulation: the same everywhere, KVM or not
        self.qemu = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", accel, "-m", "256", "-vga", "std", "-display", "none",
             "-kernel", kernel, "-initrd", initrd, "-no-reboot",
             "-append", "nomodeset vga=normal console=tty0 quiet loglevel=1 consoleblank=0 rdinit=/init panic=-1",
             "-serial", "unix:%s,server=on,wait=off" % serial, "-qmp", "unix:%s,server=on,wait=off" % monitor],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "qemu.log"), "w"))
        self.serial = self.connect(serial)
        self.monitor = self.connect(monitor)
        self.monitor_file = self.monitor.makefile("rw")
        self.monitor_file.readline()
        self.qmp({"execute": "qmp_capabilities"})
        self.buffer = b""
        if self.read_until(b"@@ready\n", 90) is None:
            raise RuntimeError("the virtual PC did not come up")

    @staticmethod
    def connect(path):
        for _ in range(200):
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(path)
                return s
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("QEMU did not open " + path)

    def qmp(self, command):
        self.monitor_file.write(json.dumps(command) + "\n")
        self.monitor_file.flush()
        while True:
            answer = json.loads(self.monitor_file.readline())
            if "return" in answer or "error" in answer:
                return answer

    def read_until(self, marker, limit):
        end = time.monotonic() + limit
        self.serial.settimeout(0.5)
        while marker not in self.buffer and time.monotonic() < end:
            try:
                data = self.serial.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            self.buffer += data
        found, marker_at = marker in self.buffer, self.buffer.find(marker)
        if not found:
            return None
        out, self.buffer = self.buffer[:marker_at], self.buffer[marker_at + len(marker):]
        return out

    def shell(self, line, limit=20):
        self.serial.sendall(line.encode() + b"\n")
        out = self.read_until(b"@@done\n", limit)
        if out is None:
            raise RuntimeError("no answer to: " + line)
        return out

    def start(self, files):
        setup = "".join("echo %s | base64 -d > %s; " % (base64.b64encode(data).decode(), name)
                        for name, data in files.items())
        self.shell("mkdir -p /run/k && cd /run/k && %s (setsid -c sh -c 'ktrlcnfg; echo $? > /run/rc' "
                   "</dev/tty1 >/dev/tty1 2>&1 &)" % setup)

    def screen(self):
        return base64.b64decode(self.shell("base64 /dev/vcsa1").replace(b"\n", b""))

    def settled_screen(self, limit=30):
        end = time.monotonic() + limit
        before = self.screen()
        while time.monotonic() < end:
            time.sleep(0.3)
            now = self.screen()
            if now == before:
                return now
            before = now
        return before

    def type(self, names):
        for name in names:
            self.qmp({"execute": "human-monitor-command", "arguments": {"command-line": "sendkey " + name}})
            time.sleep(0.03)

    def close(self):
        self.qemu.kill()
        self.qemu.wait()


def expected_screens(console_model, files, steps, out):
    script = "".join("file %s %s\n" % (name, data.hex()) for name, data in files.items())
    for kind, what in steps:
        if kind == "keys":
            script += "send %s\n" % what[1].encode().hex()
        elif kind == "dump":
            script += "dump %s\n" % what
    subprocess.run([console_model, out], input=script, text=True, check=True, timeout=120)


def differences(want, saw):
    cells = [(i // COLUMNS + 1, i % COLUMNS + 1, want[4 + 2 * i:6 + 2 * i], saw[4 + 2 * i:6 + 2 * i])
             for i in range(ROWS * COLUMNS) if want[4 + 2 * i:6 + 2 * i] != saw[4 + 2 * i:6 + 2 * i]]
    return cells, (want[3] + 1, want[2] + 1), (saw[3] + 1, saw[2] + 1)


def main():
    program, console_model = sys.argv[1], sys.argv[2]
    kernels = sorted(glob.glob("/boot/vmlinuz-*"))
    if not shutil.which("qemu-system-x86_64") or not kernels or not os.access(kernels[-1], os.R_OK) \
            or not os.path.exists("/usr/bin/busybox"):
        print("skipped: needs qemu-system-x86, a readable /boot/vmlinuz-* (linux-image-amd64) and busybox-static")
        return SKIP
    failed = 0
    for run_name, make in RUNS.items():
        files, steps = make()
        with tempfile.TemporaryDirectory(prefix="console-") as work:
            expected_screens(console_model, files, steps, work)
            machine = Machine(program, kernels[-1], work)
            try:
                machine.start(files)
                time.sleep(1.0)
                for kind, what in steps:
                    if kind == "keys":
                        machine.type(what[0])
                        continue
                    if kind == "expect":
                        row, column, text = what
                        saw = machine.settled_screen()
                        at = 4 + 2 * ((row - 1) * COLUMNS + column - 1)
                        shown = bytes(saw[at:at + 2 * len(text):2]).decode("cp437")
                        ok = shown == text
                        failed += not ok
                        print("%-28s want %r at r%dc%d, saw %r%s" % (
                            run_name + "/expect", text, row, column, shown, "" if ok else "  FAILED"))
                        continue
                    want = open(os.path.join(work, what + ".vcsa"), "rb").read()
                    saw = machine.settled_screen()
                    cells, want_cursor, saw_cursor = differences(want, saw)
                    ok = not cells and want_cursor == saw_cursor
                    failed += not ok
                    print("%-28s %4d cells differ; cursor want r%dc%d saw r%dc%d%s" % (
                        run_name + "/" + what, len(cells), *want_cursor, *saw_cursor, "" if ok else "  FAILED"))
                    for row, column, w, s in cells[:8]:
                        print("    r%dc%d: want %r 0x%02x, saw %r 0x%02x" % (row, column, chr(w[0]), w[1], chr(s[0]), s[1]))
            finally:
                machine.close()
    print("%d screens differ" % failed if failed else "every screen is as the emulator shows it")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
