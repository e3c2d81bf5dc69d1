#!/usr/bin/python3
"""bench.py - ktrlcnfg against its peers, every figure a ratio measured in one run.

  first frame   time from exec to the drawn banner and menu question under an
                80x25 pty, against prompt_floor (one write of a prompt), and
                against the same floor started with shared libtinfo and
                setupterm() (terminfo_first.cpp), as the utility must start;
                wall time, and the child's own on-CPU time (schedstat), which
                waits on the run queue do not disturb;
  frame bytes   bytes of that first frame against the floor that the shared
                paint_bound.py proves;
  writes        write() calls per flush;
  typing        bytes sent, and instructions run (callgrind), per character
                typed at the end of an answer;
  idle CPU      CPU time over one idle second at the question;
  scripted      a whole configuration run with redirected input and output
                against questionnaire.sh (time, instructions, system calls),
                in a tmpfs directory;
  config write  the system calls of writing KATREL.CFG, against the one
                write, flush and rename the text needs;
  interactive   a whole configuration run typed ahead at once in the pty,
                machine time against the scripted run's;
  memory        peak resident size, against the shell questionnaire's and
                the 4 MiB budget.

Every figure is printed as a ratio to its peer or floor, both measured in
the same run.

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


def build_floor_with_terminfo(tmp):
    """The same floor, linked and started as the utility must be: shared C
    library and libtinfo, and setupterm() before the write."""
    floor = os.path.join(tmp, "prompt_floor_terminfo")
    subprocess.run(["g++", "-O2", "-static-libstdc++", "-static-libgcc", "-o", floor,
                    os.path.join(PEERS, "prompt_floor.cpp"), os.path.join(HERE, "terminfo_first.cpp"), "-ltinfo"],
                   check=True)
    return floor


def on_cpu_seconds(pid):
    """The task's own run time, which waits on the run queue do not add to."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def gated_first_frame(argv):
    """Wall and on-CPU time from the exec (a gate holds the child until the
    clock starts) to the settled first frame, and the frame's bytes."""
    gate = pty_peers.PIN + ["sh", "-c", 'printf R; read -r go; exec "$@"', "sh"]
    term = pty_peers.Term(gate + argv, gate=False)
    term.child.expect_exact("R", timeout=10)
    cpu_before = on_cpu_seconds(term.child.pid)
    term.t0 = time.monotonic()
    term.child.send("go\n")
    wall = term.wait_settled(MENU)
    cpu = on_cpu_seconds(term.child.pid) - cpu_before
    nbytes = term.nbytes
    term.child.send("q\r")
    term.finish()
    return wall, cpu, nbytes


def first_frames(floors, runs):
    """Alternates the programs so that all of them meet the same machine;
    the medians of wall and on-CPU time for each."""
    programs = [BINARY] + floors
    walls, cpus, frame_bytes = [[] for _ in programs], [[] for _ in programs], set()
    for round_number in range(runs + 1):
        for i, program in enumerate(programs):
            wall, cpu, nbytes = gated_first_frame([program])
            if round_number > 0:
                walls[i].append(wall)
                cpus[i].append(cpu)
            if i == 0:
                frame_bytes.add(nbytes)
    return [median(w) for w in walls], [median(c) for c in cpus], sorted(frame_bytes)


def proven_floor():
    """The fewest bytes that paint the first screen, as the shared peer
    proves them: every cell exact (a blank's foreground too, as the Linux
    console's attribute bytes and the cursor's colour show it), and the
    visual bound with the tty's ONLCR on."""
    out = subprocess.run(["/usr/bin/python3", os.path.join(PEERS, "paint_bound.py")], capture_output=True,
                         text=True, check=True).stdout
    exact = int(re.search(r"^bound, cell-exact\s+(\d+)", out, re.M).group(1))
    onlcr = int(re.search(r"^bound, visual, ONLCR on\s+(\d+)", out, re.M).group(1))
    return exact, onlcr


def typing_instructions(count):
    """Instructions (callgrind) of a run that types `count` characters at the
    end of the menu answer, one at a time, each waited for, then breaks."""
    out_file = tempfile.mktemp(prefix="callgrind-")
    argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", BINARY]
    pid, fd = pty.fork()
    if pid == 0:
        os.execve("/usr/bin/valgrind", argv, ENV)
    seen = b""

    def read_until(needle, limit=30):
        nonlocal seen
        end = time.monotonic() + limit
        while needle not in seen and time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    seen += os.read(fd, 65536)
                except OSError:
                    return

    read_until(b"[Q]uit: ")
    for i in range(count):
        ch = chr(ord("a") + i % 26).encode()
        before = len(seen)
        os.write(fd, ch)
        end = time.monotonic() + 10
        while len(seen) == before and time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                seen += os.read(fd, 65536)
    os.write(fd, b"\x03")
    end = time.monotonic() + 30
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            seen += data
        elif b"Hit any key" in seen:
            os.write(fd, b" ")
    os.waitpid(pid, 0)
    os.close(fd)
    with open(out_file) as f:
        total = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))
    os.unlink(out_file)
    return total


def instructions_per_typed_character(count=100):
    return (typing_instructions(count) - typing_instructions(0)) / count


def frame_and_typing():
    term = pty_peers.Term([BINARY], gate=False)
    term.wait_settled(MENU)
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
    return frame, typed, idle / os.sysconf("SC_CLK_TCK")


def closing_screen_bytes():
    """Bytes of the closing screen: from the Enter of the eighth answer to the end."""
    term = pty_peers.Term([BINARY], gate=False)
    term.wait_settled(MENU)
    for answer in ANSWERS:
        before = term.nbytes
        term.child.send(answer)
        end = time.monotonic() + 2
        while term.nbytes < before + len(answer) and time.monotonic() < end:
            term.pump(0.01)
        term.pump(0.05)
        last = term.nbytes
        term.child.send("\r")
        end = time.monotonic() + 2
        while term.nbytes == last and time.monotonic() < end:
            term.pump(0.01)
        term.pump(0.1)
    term.finish()
    return term.nbytes - last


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
    # Each is started straight from here with its input and output already
    # redirected: a shell in between would add its own start to both.
    programs = {"ours": ([BINARY], answers),
                "peer": ([shutil.which("dash"), os.path.join(PEERS, "questionnaire.sh")], answers_lf)}
    times = {"ours": [], "peer": []}
    devnull = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(workdir)  # where KATREL.CFG is written
    # On the processor the pty runs are pinned to, as they are, so that
    # neither program meets a cold one the other did not.
    allowed = os.sched_getaffinity(0)
    if pty_peers.CPU:
        os.sched_setaffinity(0, {int(pty_peers.CPU)})
    for _ in range(runs * 10 + 5):
        for name, (argv, stdin_path) in programs.items():
            stdin = os.open(stdin_path, os.O_RDONLY)
            t0 = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, ENV, file_actions=[(os.POSIX_SPAWN_DUP2, stdin, 0),
                                                                   (os.POSIX_SPAWN_DUP2, devnull, 1)])
            _, status = os.waitpid(pid, 0)
            times[name].append(time.perf_counter() - t0)
            os.close(stdin)
            if status != 0:
                raise RuntimeError(f"{argv[0]} exited {status}")
    os.close(devnull)
    os.chdir(here)
    os.sched_setaffinity(0, allowed)
    return median(times["ours"][5:]), median(times["peer"][5:])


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


def count_fsyncs(argv, workdir, stdin_path):
    with open(stdin_path) as stdin:
        out = subprocess.run(["strace", "-f", "-e", "trace=fsync,fdatasync"] + argv, cwd=workdir, stdin=stdin,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    return sum(1 for line in out.stderr.splitlines() if re.match(r"(\[pid\s+\d+\] )?f(data)?sync\(", line))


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
        floor_terminfo = build_floor_with_terminfo(tmp)
        stage("ours, theirs, frame_sizes")
        (ours, theirs, theirs_terminfo), (cpu_ours, cpu_floor, cpu_terminfo), frame_sizes = \
            first_frames([floor, floor_terminfo], runs)
        stage("frame, bound, typed, idle")
        frame, typed, idle = frame_and_typing()
        stage("closing screen")
        closing = closing_screen_bytes()
        stage("floor")
        floor_exact, floor_onlcr = proven_floor()
        stage("instructions per typed character")
        per_character = instructions_per_typed_character()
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
        rss_peer = peak_rss_kib(questionnaire, shm, answers_lf)
        fsync_ours = count_fsyncs([BINARY], shm, answers)
        fsync_peer = count_fsyncs(questionnaire, shm, answers_lf)
        stage("sys_ours")
        sys_ours = syscalls([BINARY], shm, answers)
        sys_peer = syscalls(questionnaire, shm, answers_lf)
        stage("writes, sizes, fsyncs, renames")
        writes, sizes, fsyncs, renames = config_write_calls(shm)
        stage("cpu")
        cpu = interactive_config_cpu(shm)
        typed_characters = sum(len(a) + 1 for a in ANSWERS)

    # Every figure beside its peer or floor, measured in this run, as a ratio.
    print(f"first frame: {ours / theirs:.2f}x prompt_floor;"
          f" {ours / theirs_terminfo:.2f}x the same floor started with shared libtinfo and setupterm()"
          f" (which is {theirs_terminfo / theirs:.2f}x prompt_floor)")
    print(f"first frame, on-CPU: {cpu_ours / cpu_floor:.2f}x prompt_floor;"
          f" {cpu_ours / cpu_terminfo:.2f}x the floor with libtinfo and setupterm()"
          f" (which is {cpu_terminfo / cpu_floor:.2f}x prompt_floor)")
    print(f"frame bytes: {frame / floor_exact:.3f}x the cell-exact floor of {floor_exact}"
          f" ({frame / floor_onlcr:.3f}x the visual floor with ONLCR on, {floor_onlcr};"
          f" bytes seen {'/'.join(map(str, frame_sizes))})")
    print(f"writes per flush: {max(flushes) / 1:.2f}x the one write a flush needs ({len(flushes)} flushes)")
    print(f"typing at the end of an answer: {max(typed) / 1:.2f}x the one byte of the character")
    print(f"closing screen: {closing / 1000:.2f}x the 1000 bytes it took before")
    print(f"instructions per character typed at the end of an answer: {per_character / (ins_peer / typed_characters):.2f}x"
          f" the shell questionnaire's instructions per character answered")
    print(f"idle CPU at the question: {idle:.4f}x the idle second (the floor is 0)")
    print(f"scripted configuration run: {script_ours / script_peer:.2f}x questionnaire.sh's time,"
          f" {ins_ours / ins_peer:.2f}x its instructions, {sys_ours / sys_peer:.2f}x its system calls,"
          f" {rss / rss_peer:.2f}x its peak memory, {fsync_ours / max(fsync_peer, 1):.2f}x its fsyncs"
          f" ({fsync_ours} against {fsync_peer}: the file and its directory, against none)")
    print(f"configuration write: {writes / 1:.2f}x the one write the text needs (sizes {sizes}),"
          f" {fsyncs / 1:.2f}x the one flush of the file, {renames / 1:.2f}x the one rename")
    print(f"interactive configuration run typed ahead: {cpu / script_ours:.2f}x the scripted run's time")
    print(f"peak memory of a configuration run: {rss / 4096:.2f}x the 4 MiB budget")

if __name__ == "__main__":
    main()
