#!/usr/bin/python3
"""bench.py - ktrlcnfg against its peers, every figure a ratio measured in one run.

  first frame   time from exec to the drawn banner and menu question under an
                80x25 pty, against prompt_floor (one write of a prompt);
  frame bytes   bytes of that first frame against its lower bound (glyph
                bytes, the fewest cursor moves and colour changes);
  writes        write() calls per flush;
  typing        bytes sent per character typed at the end of an answer;
  idle CPU      CPU time over one idle second at the question;
  scripted      a whole configuration run with redirected input and output
                against questionnaire.sh (time, instructions, system calls),
                in a tmpfs directory;
  config write  the system calls of writing KATREL.CFG;
  interactive   a whole configuration run typed ahead at once in the pty,
                machine time;
  memory        peak resident size.

Run: /usr/bin/python3 bench/bench.py [RUNS] (default 30), after a release
build. Needs: python3-pexpect, python3-pyte, strace, valgrind, dash, g++.
"""
import os
import pty
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEERS = os.path.join(ROOT, "..", "shared", "peers")
sys.path.insert(0, PEERS)
import pty_peers  # noqa: E402  (the shared driver: Term, one_question, write_counts)

BINARY = os.path.join(ROOT, "build", "release", "ktrlcnfg")
MENU = "Do You Want To Do?"
ANSWERS = ["C", "C:\\KAPOST\\KAPOST.LOG", "C:\\BBS\\AREAS.BBS", "C:\\BBS\\KATREL.ANS",
           "The Sysop's Board", "1:234/567", "1", "0", "1.1"]
ENV = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")


def median(xs):
    return statistics.median(xs)


def build_floor(tmp):
    floor = os.path.join(tmp, "prompt_floor")
    subprocess.run(["g++", "-O2", "-static", "-o", floor, os.path.join(PEERS, "prompt_floor.cpp")], check=True)
    return floor


def first_frames(floor, runs):
    """Alternates the two programs so that both meet the same machine."""
    ours, theirs, frame_bytes = [], [], set()
    for _ in range(runs + 1):
        first, nbytes, _, _ = pty_peers.one_question([BINARY], MENU)
        ours.append(first)
        frame_bytes.add(nbytes)
        theirs.append(pty_peers.one_question([floor], MENU)[0])
    return median(ours[1:]), median(theirs[1:]), sorted(frame_bytes)


def lower_bound(screen):
    """The least any renderer could send for this screen: an erase, every
    visible glyph, between two runs on a row the cheaper of re-sending the
    blanks or a move right, to a new row the cheaper of CR LF (column 1 of
    the next row) or an absolute move, a colour change (at least ESC [ 9 x m)
    wherever the foreground changes, and the cursor shown at the end."""
    total = len("\x1b[2J") + len("\x1b[?25h")
    colour, row_at, column_at = None, 0, 0  # the cursor, 0-based
    for y in range(screen.lines):
        line = screen.buffer[y]
        for x in range(screen.columns):
            cell = line[x]
            if cell.data == " ":
                continue
            if (y, x) != (row_at, column_at):
                if y == row_at:
                    total += min(x - column_at, len(f"\x1b[{x - column_at}C"))
                elif y == row_at + 1 and x == 0:
                    total += 2
                else:
                    total += len(f"\x1b[{y + 1};{x + 1}H")
            if cell.fg != colour:
                total += len("\x1b[95m")
                colour = cell.fg
            total += len(cell.data.encode())
            row_at, column_at = y, x + 1
    cursor = screen.cursor
    if (cursor.y, cursor.x) != (row_at, column_at):
        total += len(f"\x1b[{cursor.y + 1};{cursor.x + 1}H")
    return total


def frame_and_typing():
    term = pty_peers.Term([BINARY], gate=False)
    term.wait_settled(MENU)
    bound = lower_bound(term.screen)
    frame = term.nbytes
    typed = []
    for ch in "abcdefgh":
        before = term.nbytes
        term.child.send(ch)
        end = time.monotonic() + 2
        while term.nbytes == before and time.monotonic() < end:
            term.pump(0.01)
        term.pump(0.05)
        typed.append(term.nbytes - before)
    pid = term.child.pid
    cpu_before = cpu_ticks(pid)
    time.sleep(1.0)
    idle = cpu_ticks(pid) - cpu_before
    term.child.send("\x1b")
    time.sleep(0.1)
    term.child.send("q\r")
    term.finish()
    return frame, bound, typed, idle / os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def flush_writes():
    """write() calls between reads of the terminal: one per flush."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "strace.txt")
        term = pty_peers.Term(["strace", "-f", "-y", "-qq", "-o", log, "-e", "trace=write,read", BINARY],
                              gate=False)
        term.wait_settled(MENU)
        for ch in "ab\x7f\x7fq\r":
            term.child.send(ch)
            time.sleep(0.05)
        term.finish()
        per_flush, run = [], 0
        tty = re.compile(r"^\d+\s+(write|read)\(\d+</dev/(pts/\d+|tty)>")
        with open(log) as f:
            for line in f:
                m = tty.match(line)
                if not m:
                    continue
                if m.group(1) == "write":
                    run += 1
                elif run:
                    per_flush.append(run)
                    run = 0
        if run:
            per_flush.append(run)
        return per_flush


def scripted(runs, workdir):
    answers = os.path.join(workdir, "answers")
    with open(answers, "w") as f:
        f.write("\r".join(ANSWERS) + "\r")
    answers_lf = os.path.join(workdir, "answers-lf")
    with open(answers_lf, "w") as f:
        f.write("\n".join(ANSWERS) + "\n")
    ours = ["sh", "-c", f'exec {BINARY} <"{answers}" >/dev/null']
    peer = ["sh", "-c", f'exec dash {os.path.join(PEERS, "questionnaire.sh")} <"{answers_lf}" >/dev/null']
    times = {"ours": [], "peer": []}
    for _ in range(runs + 1):
        for name, argv in (("ours", ours), ("peer", peer)):
            t0 = time.perf_counter()
            subprocess.run(argv, cwd=workdir, check=True)
            times[name].append(time.perf_counter() - t0)
    return median(times["ours"][1:]), median(times["peer"][1:])


def instructions(argv, workdir, stdin_path):
    with open(stdin_path) as stdin:
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                             cwd=workdir, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace")
    m = re.search(r"Collected : (\d+)", out.stderr)
    return int(m.group(1)) if m else -1


def peak_rss_kib(argv, workdir, stdin_path):
    log = os.path.join(workdir, "time-log")
    with open(stdin_path) as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", log] + argv, cwd=workdir, stdin=stdin,
                       stdout=subprocess.DEVNULL)
    with open(log) as f:
        value = int(f.read().split()[-1])
    os.unlink(log)
    return value


def syscalls(argv, workdir, stdin_path):
    log = os.path.join(workdir, "strace-count")
    with open(stdin_path) as stdin:
        subprocess.run(["strace", "-f", "-c", "-o", log] + argv, cwd=workdir, stdin=stdin,
                       stdout=subprocess.DEVNULL)
    with open(log) as f:
        summary = f.read()
    os.unlink(log)
    m = re.search(r"^\s*100\.00\s+\S+\s+\S+\s+(\d+)", summary, re.M)
    return int(m.group(1)) if m else -1


def config_write_calls(workdir):
    answers = os.path.join(workdir, "answers")
    with open(answers) as stdin:
        out = subprocess.run(["strace", "-y", "-e", "trace=openat,write,fsync,rename,close", BINARY],
                             cwd=workdir, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace")
    lines = [l for l in out.stderr.splitlines() if "KATREL.CFG" in l]
    writes = [l for l in lines if l.startswith("write(")]
    return len(writes), [re.search(r"= (\d+)", l).group(1) for l in writes], \
        sum(l.startswith("fsync(") for l in lines), sum(l.startswith("rename(") for l in lines)


def interactive_config_cpu(workdir):
    """Machine time of a whole configuration run typed ahead at once."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(BINARY, [BINARY], ENV)
    # Keys typed before the program takes the terminal belong to the line
    # discipline: type ahead once the question is up.
    seen = b""
    while b"[Q]uit: " not in seen:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        seen += os.read(fd, 65536)
    os.write(fd, ("\r".join(ANSWERS) + "\r").encode())
    while True:
        ready, _, _ = select.select([fd], [], [], 5)
        if not ready:
            break
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    _, status, usage = os.wait4(pid, 0)
    os.close(fd)
    return usage.ru_utime + usage.ru_stime


def stage(name):
    print(f"... {name}", file=sys.stderr, flush=True)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        floor = build_floor(tmp)
        stage("ours, theirs, frame_sizes")
        ours, theirs, frame_sizes = first_frames(floor, runs)
        stage("frame, bound, typed, idle")
        frame, bound, typed, idle = frame_and_typing()
        stage("flushes")
        flushes = flush_writes()
        stage("script_ours, script_peer")
        script_ours, script_peer = scripted(runs, shm)
        answers = os.path.join(shm, "answers")
        answers_lf = os.path.join(shm, "answers-lf")
        stage("ins_ours")
        questionnaire = ["dash", os.path.join(PEERS, "questionnaire.sh")]
        ins_ours = instructions([BINARY], shm, answers)
        ins_peer = instructions(questionnaire, shm, answers_lf)
        rss = peak_rss_kib([BINARY], shm, answers)
        stage("sys_ours")
        sys_ours = syscalls([BINARY], shm, answers)
        sys_peer = syscalls(questionnaire, shm, answers_lf)
        stage("writes, sizes, fsyncs, renames")
        writes, sizes, fsyncs, renames = config_write_calls(shm)
        stage("cpu")
        cpu = interactive_config_cpu(shm)

    print(f"first frame: {ours * 1e3:.2f} ms vs prompt_floor {theirs * 1e3:.2f} ms = {ours / theirs:.2f}x"
          f"  (bytes seen {'/'.join(map(str, frame_sizes))})")
    print(f"frame bytes: {frame} vs lower bound {bound} = {frame / bound:.2f}x")
    print(f"writes per flush: {flushes}")
    print(f"typing at the end of an answer: bytes per character {typed} = {max(typed):.0f}x the character")
    print(f"idle CPU over one second at the question: {idle * 1e3:.1f} ms")
    print(f"scripted configuration run: {script_ours * 1e3:.2f} ms vs questionnaire.sh {script_peer * 1e3:.2f} ms"
          f" = {script_ours / script_peer:.2f}x")
    print(f"  instructions: {ins_ours} vs {ins_peer} = {ins_ours / ins_peer:.2f}x;"
          f" system calls: {sys_ours} vs {sys_peer} = {sys_ours / sys_peer:.2f}x")
    print(f"configuration write: {writes} writes {sizes}, {fsyncs} fsync, {renames} rename")
    print(f"interactive configuration run typed ahead: {cpu * 1e3:.2f} ms machine time")
    print(f"peak memory of a configuration run: {rss} KiB = {rss / 4096:.2f}x the 4 MiB budget")


if __name__ == "__main__":
    main()
