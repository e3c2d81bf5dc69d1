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
                write, flush and rename (or link) the text needs, and all
                of them from its first touch to the directory's flush,
                against the target's 14;
  paste         the on-CPU time of a 1 MiB paste into the first answer;
  interactive   a whole configuration run typed ahead at once in the pty,
                machine time against the scripted run's;
  memory        peak resident size, against the shell questionnaire's and
                the 4 MiB budget;
  binary size   the program's file, against the baseline's;
  full folder   the scripted configuration run with 0, 10,000 and 100,000
                files in the board's directory, against the shell
                questionnaire's in the same directory and its own in an
                empty one;
  reset, link   a reset through an interpreter named by COMSPEC, over a link
                whose round trip takes 300 ms (a relay here answers the
                terminal's questions that much later), against the round
                trip and the built-in interpreter's reset over the same link.

Every figure is printed as a ratio to its peer or floor, and to the same
figure of the baseline: the commit named in bench/baseline, built beside the
tree (under build/baseline/) and measured in the same run, interleaved with
the tree's own binary. The baseline moves forward only when a round has
beaten it, so that a slow creep shows in the run that causes it.

Each figure is printed for the tree and then, in brackets, for the baseline.

Run: /usr/bin/python3 bench/bench.py [RUNS] (default 30), after a release
build; the baseline's build is made by the first run and kept. Needs:
python3-pexpect, python3-pyte, strace, valgrind, dash, g++, git, cmake.
"""
import os
import pty
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEERS = os.path.join(ROOT, "..", "shared", "peers")
sys.path.insert(0, PEERS)
import pty_peers  # noqa: E402  (the shared driver: Term, one_question, write_counts)

BINARY = os.path.join(ROOT, "build", "release", "ktrlcnfg")
MENU = "Do You Want To Do?"
FIRST_QUESTION = "Enter Path and Filename to KAPost Log File:"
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


def first_frames(binaries, floors, runs):
    """Alternates the programs so that all of them meet the same machine;
    the medians of wall and on-CPU time for each."""
    programs = binaries + floors
    walls, cpus = [[] for _ in programs], [[] for _ in programs]
    frame_bytes = [set() for _ in binaries]
    for round_number in range(runs + 1):
        for i, program in enumerate(programs):
            wall, cpu, nbytes = gated_first_frame([program])
            if round_number > 0:
                walls[i].append(wall)
                cpus[i].append(cpu)
            if i < len(binaries):
                frame_bytes[i].add(nbytes)
    return [median(w) for w in walls], [median(c) for c in cpus], [sorted(b) for b in frame_bytes]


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


def typing_instructions(binary, count):
    """Instructions (callgrind) of a run that types `count` characters at the
    end of the menu answer, one at a time, each waited for, then breaks."""
    out_file = tempfile.mktemp(prefix="callgrind-")
    argv = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", binary]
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


def instructions_per_typed_character(binary, count=100, fewer=20):
    """What each further character costs: two runs that both type, so that
    what the first key and the end of the run cost once falls away."""
    return (typing_instructions(binary, count) - typing_instructions(binary, fewer)) / (count - fewer)


def frame_and_typing(binary):
    term = pty_peers.Term([binary], gate=False)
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


def paste_cpu(binary, size=1 << 20):
    """The program's own on-CPU time for a paste of `size` letters into the
    first answer, from the question shown to the paste taken and drawn."""
    term = pty_peers.Term([binary], gate=False)
    term.wait_settled(MENU)
    term.child.send("C\r")
    term.wait_settled(FIRST_QUESTION)
    fd, pid = term.child.child_fd, term.child.pid
    paste = (b"abcdefghijklmnopqrstuvwxyz" * (size // 26 + 1))[:size]
    cpu_before = on_cpu_seconds(pid)
    sent = 0
    while sent < size:
        readable, writable, _ = select.select([fd], [fd], [], 1.0)
        if readable:
            term.pump(0)
        if writable:
            sent += os.write(fd, paste[sent:sent + 4096])
    while True:  # taken and drawn: the program goes quiet
        before = term.nbytes
        term.pump(0.3)
        if term.nbytes == before:
            break
    cpu = on_cpu_seconds(pid) - cpu_before
    term.child.kill(signal.SIGTERM)
    term.finish()
    return cpu


def closing_screen_bytes(binary):
    """Bytes of the closing screen: from the Enter of the eighth answer to the end."""
    term = pty_peers.Term([binary], gate=False)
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


def flush_writes(binary):
    """write() calls between reads of the terminal: one per flush."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "strace.txt")
        term = pty_peers.Term(["strace", "-f", "-y", "-qq", "-o", log, "-e", "trace=write,read", binary],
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


def write_answers(workdir):
    """The answers of a configuration run, with CR (ours) and LF (the shell's) line ends."""
    answers = os.path.join(workdir, "answers")
    with open(answers, "w") as f:
        f.write("\r".join(ANSWERS) + "\r")
    answers_lf = os.path.join(workdir, "answers-lf")
    with open(answers_lf, "w") as f:
        f.write("\n".join(ANSWERS) + "\n")
    return answers, answers_lf


def scripted(rounds, workdir, binaries):
    """Median times of whole scripted configuration runs in `workdir`: each
    binary and the shell questionnaire in turn, round after round, the first
    five rounds left out as the warm-up."""
    answers, answers_lf = write_answers(workdir)
    # Each is started straight from here with its input and output already
    # redirected: a shell in between would add its own start to both.
    programs = [([binary], answers) for binary in binaries]
    programs.append(([shutil.which("dash"), os.path.join(PEERS, "questionnaire.sh")], answers_lf))
    times = [[] for _ in programs]
    devnull = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(workdir)  # where KATREL.CFG is written
    # On the processor the pty runs are pinned to, as they are, so that
    # neither program meets a cold one the other did not.
    allowed = os.sched_getaffinity(0)
    if pty_peers.CPU:
        os.sched_setaffinity(0, {int(pty_peers.CPU)})
    for _ in range(rounds + 5):
        for i, (argv, stdin_path) in enumerate(programs):
            stdin = os.open(stdin_path, os.O_RDONLY)
            t0 = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, ENV, file_actions=[(os.POSIX_SPAWN_DUP2, stdin, 0),
                                                                   (os.POSIX_SPAWN_DUP2, devnull, 1)])
            _, status = os.waitpid(pid, 0)
            times[i].append(time.perf_counter() - t0)
            os.close(stdin)
            if status != 0:
                raise RuntimeError(f"{argv[0]} exited {status}")
    os.close(devnull)
    os.chdir(here)
    os.sched_setaffinity(0, allowed)
    return [median(t[5:]) for t in times]


def full_folder(runs, shm, binaries, counts=(0, 10000, 100000)):
    """The scripted run's time and instructions with `count` other files in
    the board's directory, for each binary, and the shell questionnaire's time."""
    figures = {}
    for count in counts:
        with tempfile.TemporaryDirectory(dir=shm) as workdir:
            for i in range(count):
                os.close(os.open(os.path.join(workdir, f"MSG{i:06d}.TXT"), os.O_WRONLY | os.O_CREAT, 0o644))
            times = scripted(runs, workdir, binaries)
            answers = os.path.join(workdir, "answers")
            counted = [instructions([binary], workdir, answers) for binary in binaries]
            figures[count] = (times, counted)
    return figures


class LinkRelay:
    """A terminal at the far end of a slow link: the program runs in a pty,
    its output is emulated, and each question it asks the terminal (where
    is the cursor, what are you) is answered a round trip later, as the
    emulated screen stands when the question arrives."""

    QUESTION = re.compile(rb"\x1b\[(6n|c)")

    def __init__(self, argv, workdir, env, round_trip):
        self.round_trip = round_trip
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.scanned = 0
        self.answers = []  # (due, bytes), in the order asked
        self.questions = 0
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(workdir)
            os.execve(argv[0], argv, env)

    def pump(self, timeout):
        """Reads and answers for up to `timeout`; False at the end of output."""
        end = time.monotonic() + timeout
        while True:
            now = time.monotonic()
            while self.answers and self.answers[0][0] <= now:
                os.write(self.fd, self.answers.pop(0)[1])
            wait = end - now
            if self.answers:
                wait = min(wait, self.answers[0][0] - now)
            if wait < 0:
                return True
            ready, _, _ = select.select([self.fd], [], [], max(wait, 0))
            if not ready:
                if time.monotonic() >= end:
                    return True
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            self.take(data)

    def take(self, data):
        arrived = time.monotonic()
        self.raw += data
        for m in self.QUESTION.finditer(self.raw, self.scanned):
            self.stream.feed(self.raw[self.scanned:m.end()])
            self.scanned = m.end()
            if m.group(1) == b"6n":
                self.questions += 1
                answer = f"\x1b[{self.screen.cursor.y + 1};{self.screen.cursor.x + 1}R".encode()
            else:
                answer = b"\x1b[?62;22c"
            self.answers.append((arrived + self.round_trip, answer))
        tail = max(self.scanned, len(self.raw) - 3)  # a question cut in two
        self.stream.feed(self.raw[self.scanned:tail])
        self.scanned = tail

    def shows(self, text):
        return any(text in line for line in self.screen.display)


def reset_over_link(binary, comspec, round_trip=0.3):
    """Time from the menu's "R" and Enter to the end of a reset over a link
    of the given round trip, and the cursor questions asked meanwhile."""
    with tempfile.TemporaryDirectory() as workdir:
        for name in ("KATREL.DAT", "KATREL.BAK"):
            with open(os.path.join(workdir, name), "w") as f:
                f.write("0\r\n")
        env = dict(ENV, TERM="xterm")
        if comspec:
            env["COMSPEC"] = comspec
        relay = LinkRelay([binary], workdir, env, round_trip)
        end = time.monotonic() + 15
        while not relay.shows(MENU) and time.monotonic() < end:
            if not relay.pump(0.05):
                break
        relay.pump(0.1)
        asked_before = relay.questions
        t0 = time.monotonic()
        os.write(relay.fd, b"r\r")
        while relay.pump(1.0):
            if time.monotonic() > t0 + 20:
                raise RuntimeError("the reset did not end")
        took = time.monotonic() - t0
        _, status = os.waitpid(relay.pid, 0)
        os.close(relay.fd)
        if status != 0 or os.path.exists(os.path.join(workdir, "KATREL.BAK")):
            raise RuntimeError(f"reset with {binary} failed: status {status}")
        return took, relay.questions - asked_before


def resets_over_link(runs, tmp, binaries):
    """Median reset times over the link, interleaved: each binary with the
    interpreter script, and the tree's binary with its built-in interpreter."""
    comspec = os.path.join(tmp, "interpreter")
    with open(comspec, "w") as f:
        f.write("#!/bin/sh\n"
                "case $2 in 'DEL '*) rm -f \"${2#DEL }\" ;; 'ECHO. > '*) printf '\\r\\n' > \"${2#ECHO. > }\" ;; esac\n")
    os.chmod(comspec, 0o755)
    cases = [(binary, comspec) for binary in binaries] + [(binaries[0], None)]
    times, questions = [[] for _ in cases], [0 for _ in cases]
    for _ in range(runs):
        for i, (binary, interpreter) in enumerate(cases):
            took, asked = reset_over_link(binary, interpreter)
            times[i].append(took)
            questions[i] = max(questions[i], asked)
    return [median(t) for t in times], questions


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


def config_write_calls(binary, workdir):
    """The writes and flushes of the file that becomes KATREL.CFG (named so,
    or an unnamed temporary), and the renames or links that give it the
    name."""
    answers = os.path.join(workdir, "answers")
    with open(answers) as stdin:
        out = subprocess.run(["strace", "-y", "-e", "trace=openat,write,fsync,rename,linkat,close", binary],
                             cwd=workdir, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace")
    text_fds, sizes, fsyncs, namings = set(), [], 0, 0
    for line in out.stderr.splitlines():
        opened = re.match(r"openat\(.*(KATREL\.CFG|O_TMPFILE).*\) = (\d+)", line)
        if opened:
            text_fds.add(opened.group(2))
        closed = re.match(r"close\((\d+)<", line)
        if closed:
            text_fds.discard(closed.group(1))  # the number may be the directory's next
        call = re.match(r"(write|fsync)\((\d+)<", line)
        if call and call.group(2) in text_fds:
            if call.group(1) == "write":
                sizes.append(re.search(r"= (\d+)", line).group(1))
            else:
                fsyncs += 1
        if re.match(r'(rename\(.*|linkat\(.*AT_FDCWD<[^>]*>, )"KATREL\.CFG"', line):
            namings += 1
    return len(sizes), sizes, fsyncs, namings


def write_span_calls(binary, workdir):
    """System calls from the first touch of KATREL.CFG (the directory opened
    for its lock comes first) to the flush of the directory."""
    answers = os.path.join(workdir, "answers")
    with open(answers) as stdin:
        out = subprocess.run(["strace", "-qq", binary], cwd=workdir, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, errors="replace")
    count, directory = 0, None
    for line in out.stderr.splitlines():
        directory_opened = re.match(r'openat\(AT_FDCWD, "\.", .*O_DIRECTORY\) = (\d+)$', line)
        if not count and not directory_opened and "KATREL.CFG" not in line:
            continue
        count += 1
        if directory_opened and directory is None:
            directory = directory_opened.group(1)
        if directory is not None and line.startswith(f"fsync({directory})"):
            return count
    return None


def interactive_config_cpu(binary, workdir):
    """Machine time of a whole configuration run typed ahead at once."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(binary, [binary], ENV)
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


def build_baseline():
    """The baseline commit named in bench/baseline, built as the tree's
    release binary is, once, under build/baseline/COMMIT."""
    with open(os.path.join(HERE, "baseline")) as f:
        named = f.read().split()[0]
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", named + "^{commit}"], capture_output=True,
                            text=True, check=True).stdout.strip()
    source = os.path.join(ROOT, "build", "baseline", commit)
    binary = os.path.join(source, "build", "release", "ktrlcnfg")
    if not os.path.exists(binary):
        stage(f"building the baseline {named}")
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(source)
        archive = subprocess.Popen(["git", "-C", ROOT, "archive", commit], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
        archive.wait()
        subprocess.run(["cmake", "--preset", "release", "-DBUILD_TESTING=OFF"], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "build/release", "-j8", "--target", "ktrlcnfg"], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
    return named, binary


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    named, baseline = build_baseline()
    both = [BINARY, baseline]
    questionnaire = ["dash", os.path.join(PEERS, "questionnaire.sh")]
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        floor = build_floor(tmp)
        floor_terminfo = build_floor_with_terminfo(tmp)
        stage("first frames")
        walls, cpus, frame_sizes = first_frames(both, [floor, floor_terminfo], runs)
        stage("frame, typed, idle")
        frames = [frame_and_typing(b) for b in both]
        stage("closing screen")
        closings = [closing_screen_bytes(b) for b in both]
        stage("floor")
        floor_exact, floor_onlcr = proven_floor()
        stage("instructions per typed character")
        per_character = [instructions_per_typed_character(b) for b in both]
        stage("flushes")
        flushes = [flush_writes(b) for b in both]
        stage("scripted runs")
        script_times = scripted(runs * 10, shm, both)
        answers, answers_lf = write_answers(shm)
        stage("instructions, memory, fsyncs, system calls")
        ins = [instructions([b], shm, answers) for b in both]
        ins_peer = instructions(questionnaire, shm, answers_lf)
        rss = [peak_rss_kib([b], shm, answers) for b in both]
        rss_peer = peak_rss_kib(questionnaire, shm, answers_lf)
        fsyncs_run = [count_fsyncs([b], shm, answers) for b in both]
        fsync_peer = count_fsyncs(questionnaire, shm, answers_lf)
        sys_calls = [syscalls([b], shm, answers) for b in both]
        sys_peer = syscalls(questionnaire, shm, answers_lf)
        stage("configuration write")
        config_writes = [config_write_calls(b, shm) for b in both]
        write_spans = [write_span_calls(b, shm) for b in both]
        stage("paste")
        paste_cpus = [[], []]
        for _ in range(5):
            for i, b in enumerate(both):
                paste_cpus[i].append(paste_cpu(b))
        stage("interactive run")
        cpu = [interactive_config_cpu(b, shm) for b in both]
        stage("files in the directory")
        folders = full_folder(runs, shm, both)
        stage("reset over a link")
        reset_times, reset_questions = resets_over_link(max(3, runs // 6), tmp, both)
        typed_characters = sum(len(a) + 1 for a in ANSWERS)

    # Every figure beside its peer or floor, and the baseline's, measured in
    # this run, as ratios: first the tree's, then [the baseline's].
    base = f"baseline {named}"

    def pair(ours, theirs, floor, digits=2):
        return f"{ours / floor:.{digits}f}x [{theirs / floor:.{digits}f}x]"

    (wall, wall_base, theirs, theirs_terminfo), (cpu_ours, cpu_base, cpu_floor, cpu_terminfo) = walls, cpus
    print(f"figures: this tree [{base}], both measured in this run")
    print(f"first frame: {pair(wall, wall_base, theirs)} prompt_floor;"
          f" {pair(wall, wall_base, theirs_terminfo)} the same floor started with shared libtinfo and setupterm()"
          f" (which is {theirs_terminfo / theirs:.2f}x prompt_floor); {wall / wall_base:.3f}x the {base}")
    print(f"first frame, on-CPU: {pair(cpu_ours, cpu_base, cpu_floor)} prompt_floor;"
          f" {pair(cpu_ours, cpu_base, cpu_terminfo)} the floor with libtinfo and setupterm()"
          f" (which is {cpu_terminfo / cpu_floor:.2f}x prompt_floor); {cpu_ours / cpu_base:.3f}x the {base}")
    print(f"frame bytes: {pair(frames[0][0], frames[1][0], floor_exact, 3)} the cell-exact floor of {floor_exact}"
          f" ({pair(frames[0][0], frames[1][0], floor_onlcr, 3)} the visual floor with ONLCR on, {floor_onlcr};"
          f" bytes seen {'/'.join(map(str, frame_sizes[0]))} [{'/'.join(map(str, frame_sizes[1]))}])")
    print(f"writes per flush: {pair(max(flushes[0]), max(flushes[1]), 1)} the one write a flush needs"
          f" ({len(flushes[0])} [{len(flushes[1])}] flushes)")
    print(f"typing at the end of an answer: {pair(max(frames[0][1]), max(frames[1][1]), 1)}"
          f" the one byte of the character")
    print(f"closing screen: {pair(closings[0], closings[1], 1000)} the 1000 bytes it took before")
    per_peer = ins_peer / typed_characters
    print(f"instructions per character typed at the end of an answer: {pair(per_character[0], per_character[1], per_peer)}"
          f" the shell questionnaire's per character answered; {per_character[0] / per_character[1]:.3f}x the {base}")
    print(f"idle CPU at the question: {frames[0][2]:.4f}x [{frames[1][2]:.4f}x] the idle second (the floor is 0)")
    script_ours, script_base, script_peer = script_times
    print(f"scripted configuration run: {pair(script_ours, script_base, script_peer)} questionnaire.sh's time,"
          f" {pair(ins[0], ins[1], ins_peer)} its instructions, {pair(sys_calls[0], sys_calls[1], sys_peer)}"
          f" its system calls, {pair(rss[0], rss[1], rss_peer)} its peak memory,"
          f" {pair(fsyncs_run[0], fsyncs_run[1], max(fsync_peer, 1))} its fsyncs"
          f" ({fsyncs_run[0]} [{fsyncs_run[1]}] against {fsync_peer}); {script_ours / script_base:.3f}x the {base}'s"
          f" time, {ins[0] / ins[1]:.3f}x its instructions")
    for (writes, sizes, fsyncs, renames), which in zip(config_writes, ("this tree", base)):
        print(f"configuration write, {which}: {writes / 1:.2f}x the one write the text needs (sizes {sizes}),"
              f" {fsyncs / 1:.2f}x the one flush of the file, {renames / 1:.2f}x the one rename or link that names it")
    if None not in write_spans:
        print(f"configuration write, from the first touch of KATREL.CFG to the directory's flush:"
              f" {pair(write_spans[0], write_spans[1], 14)} the 14 system calls of the target"
              f" ({write_spans[0]} [{write_spans[1]}])")
    print(f"paste of 1 MiB into an answer: {median(paste_cpus[0]) / median(paste_cpus[1]):.3f}x the {base}'s"
          f" on-CPU time")
    print(f"interactive configuration run typed ahead: {cpu[0] / script_ours:.2f}x [{cpu[1] / script_base:.2f}x]"
          f" the scripted run's time")
    print(f"peak memory of a configuration run: {pair(rss[0], rss[1], 4096)} the 4 MiB budget")
    sizes = [os.path.getsize(b) for b in both]
    print(f"binary size: {sizes[0] / sizes[1]:.3f}x the {base}'s ({sizes[0] // 1024} [{sizes[1] // 1024}] KiB)")
    (empty_times, empty_ins) = folders[0]
    for count, (times, counted) in folders.items():
        print(f"scripted run with {count} files in the directory: {pair(times[0], times[1], times[2])}"
              f" questionnaire.sh's time there; "
              f"{counted[0] / empty_ins[0]:.2f}x [{counted[1] / empty_ins[1]:.2f}x] its own instructions"
              f" in an empty one; {times[0] / times[1]:.3f}x the {base}'s time")
    link_ours, link_base, link_builtin = reset_times
    print(f"reset with COMSPEC over a 300 ms link: {pair(link_ours, link_base, 0.3)} the round trip"
          f" ({link_ours * 1000:.0f} [{link_base * 1000:.0f}] ms), {link_ours / link_builtin:.2f}x"
          f" [{link_base / link_builtin:.2f}x] the built-in interpreter's reset over the same link"
          f" ({link_builtin * 1000:.0f} ms); cursor questions {reset_questions[0]} [{reset_questions[1]}]"
          f" ({reset_questions[2]} with the built-in interpreter); {link_ours / link_base:.3f}x the {base}")


if __name__ == "__main__":
    main()
