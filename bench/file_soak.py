#!/usr/bin/python3
"""file_soak.py - kills at random times, and two runs at once, over the files.

Not a timed test: a soak run for the file-writing path, printing its figures.

  kills: configurations (a KATREL.CFG to replace, none, one with a second
      hard link) and resets, each run by the build's slow-writes program
      (every file write held up 300 ms, as on a slow disk) and sent a
      signal at a random moment. Afterwards KATREL.CFG must be the old text
      or the whole new one (or absent, where there was none), KATREL.DAT
      the old statistics, absent, or one empty line: never empty, never
      torn. A temporary left behind is counted (only SIGKILL may leave one).
  pairs: two runs started together in one directory (two resets, two
      configurations, or one of each), every other round by the slow-writes
      program with the second started up to 400 ms later, so that they
      overlap at every step; neither may report a failure, and the
      files must be as the later run leaves them.

  bench/file_soak.py BUILD_DIR [--kills N] [--pairs N] [--jobs N] [--seed N]
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

OLD_CONFIG = b"the scanner's working configuration\r\n"
ANSWERS = ["a", "b", "c", "d", "e", "1", "0", "1.1"]
CONFIG_INPUT = ("C\r" + "".join(a + "\r" for a in ANSWERS)).encode()
RESET_INPUT = b"R\r"
FAILURE_MARK = b" in module KTRLCNFG at address "
# Every signal a user or the system may send to end the program.
CATCHABLE = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM,
             signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
             signal.SIGRTMIN]
ALL = CATCHABLE + [signal.SIGKILL]


def new_config():
    """KATREL.CFG as the answers make it: lines 1-8, then the fixed block."""
    order = [0, 1, 3, 2, 4, 5, 6, 7]
    return b"".join(ANSWERS[i].encode() + b"\r\n" for i in order)


def files_of(directory):
    return {name: open(os.path.join(directory, name), "rb").read() for name in sorted(os.listdir(directory))}


def run_killed(binary, case, rng, root):
    directory = tempfile.mkdtemp(prefix="soak-", dir=root)
    try:
        if case in ("replace", "hard link"):
            with open(os.path.join(directory, "KATREL.CFG"), "wb") as f:
                f.write(OLD_CONFIG)
        if case == "hard link":
            os.link(os.path.join(directory, "KATREL.CFG"), os.path.join(directory, "SCANNER.CFG"))
        if case == "reset":
            with open(os.path.join(directory, "KATREL.DAT"), "wb") as f:
                f.write(b"statistics")
            with open(os.path.join(directory, "KATREL.BAK"), "wb") as f:
                f.write(b"backup")
        # SIGKILL can tear an in-place write, and nothing can hold it off.
        sent = rng.choice(CATCHABLE if case == "hard link" else ALL)
        delay = rng.uniform(0.0, 0.75)
        process = subprocess.Popen([binary], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        process.stdin.write(RESET_INPUT if case == "reset" else CONFIG_INPUT)
        process.stdin.close()
        time.sleep(delay)
        try:
            process.send_signal(sent)
        except ProcessLookupError:
            pass
        process.wait(timeout=20)
        return judge(case, files_of(directory), sent)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def judge(case, files, sent):
    """(bad, leftover): what is wrong with the files, and a temporary left."""
    leftovers = [name for name in files if name.endswith(".tmp")]
    for name in leftovers:
        del files[name]
    leftover = bool(leftovers)
    bad = ""
    if leftover and sent != signal.SIGKILL:
        bad = "a temporary left by signal %d" % sent
    if case == "reset":
        data = files.get("KATREL.DAT")
        if data not in (None, b"statistics", b"\r\n"):
            bad = "KATREL.DAT holds %r" % data[:20]
        if files.get("KATREL.BAK") not in (None, b"backup"):
            bad = "KATREL.BAK torn"
        return bad, leftover
    config = files.get("KATREL.CFG")
    whole_new = config is not None and config.startswith(new_config()) and config.endswith(b"-" * 64 + b"\r\n")
    allowed_old = None if case == "none" else OLD_CONFIG
    if not whole_new and config != allowed_old:
        bad = "KATREL.CFG holds %d bytes: %r" % (len(config or b""), (config or b"")[:30])
    if case == "hard link" and files.get("SCANNER.CFG") != config:
        bad = "the second name sees other text"
    return bad, leftover


def run_pair(binary, kinds, offset, root):
    directory = tempfile.mkdtemp(prefix="pair-", dir=root)
    try:
        with open(os.path.join(directory, "KATREL.DAT"), "wb") as f:
            f.write(b"statistics")
        with open(os.path.join(directory, "KATREL.BAK"), "wb") as f:
            f.write(b"backup")
        processes = []
        for number, kind in enumerate(kinds):
            if number > 0:
                time.sleep(offset)
            process = subprocess.Popen([binary], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            process.stdin.write(RESET_INPUT if kind == "reset" else CONFIG_INPUT)
            process.stdin.close()
            processes.append(process)
        outputs = [process.stdout.read() for process in processes]
        for process in processes:
            process.wait(timeout=20)
        bad = ""
        for kind, output in zip(kinds, outputs):
            if FAILURE_MARK in output:
                bad = "%s reported %r" % (kind, output[output.rfind(b"\r\n", 0, output.find(FAILURE_MARK)):][:60])
        files = files_of(directory)
        if "reset" in kinds and (files.get("KATREL.DAT") != b"\r\n" or "KATREL.BAK" in files):
            bad = bad or "the reset's files are %r" % {k: v[:12] for k, v in files.items()}
        if "config" in kinds and not files.get("KATREL.CFG", b"").startswith(new_config()):
            bad = bad or "KATREL.CFG is not the new text"
        if any(name.endswith(".tmp") for name in files):
            bad = bad or "a temporary was left"
        return bad
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--kills", type=int, default=1000)
    parser.add_argument("--pairs", type=int, default=300)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "ktrlcnfg")
    slow = os.path.join(build, "tests", "ktrlcnfg_slow_writes")
    root = tempfile.mkdtemp(prefix="ktrlcnfg-soak-")
    rng = random.Random(args.seed)
    cases = ["replace", "none", "hard link", "reset"]
    plans = [(rng.choice(cases), random.Random(rng.random())) for _ in range(args.kills)]
    failures = []
    leftovers = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for (case, _), (bad, leftover) in zip(plans, pool.map(lambda p: run_killed(slow, p[0], p[1], root), plans)):
            leftovers += leftover
            if bad:
                failures.append("kill, %s: %s" % (case, bad))
        kill_seconds = time.monotonic() - started
        kinds = [("reset", "reset"), ("config", "config"), ("reset", "config"), ("config", "reset")]
        pair_plans = [kinds[i // 2 % len(kinds)] for i in range(args.pairs)]
        started = time.monotonic()
        binaries = [program, slow]
        offsets = [rng.uniform(0.0, 0.4) if i % 2 else rng.uniform(0.0, 0.005) for i in range(args.pairs)]
        pair_failures = [bad for bad in pool.map(lambda i: run_pair(binaries[i % 2], pair_plans[i], offsets[i], root),
                                                 range(len(pair_plans))) if bad]
        pair_seconds = time.monotonic() - started
    shutil.rmtree(root, ignore_errors=True)
    print("seed %d" % args.seed)
    print("kills: %d runs in %.0f s, %d with a bad file, %d with a temporary left (SIGKILL only)"
          % (args.kills, kill_seconds, len(failures), leftovers))
    print("pairs: %d rounds of two runs in %.0f s, %d with a false report or wrong files"
          % (args.pairs, pair_seconds, len(pair_failures)))
    for failure in (failures + pair_failures)[:10]:
        print("  " + failure)
    return 1 if failures or pair_failures else 0


if __name__ == "__main__":
    sys.exit(main())
