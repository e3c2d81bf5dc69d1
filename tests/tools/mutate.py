#!/usr/bin/python3
"""mutate.py - how strong the tests are: seeded mutation testing of src/.

Each mutant changes one operator, constant, call or return in one line of
src/, in a copy of the tree; the copy is rebuilt and the fast tests run
(everything but the soak, memcheck, package, real-terminal and picture
tests). A mutant the tests fail on is killed; one they pass survives; one
that does not build is left out. The score per folder and every survivor
are printed, the kind of change beside it.

  /usr/bin/python3 tests/tools/mutate.py [--seed N] [--mutants N] [--jobs N] [--copies N]
                                         [--whole-suite] [--only PATH ...]

--whole-suite runs every test per mutant, the slow ones included: a
behaviour only a slow test holds then counts as held. The slow tests run
after the fast ones, for a mutant that the fast ones leave alive.

--copies tests that many mutants at once, each in a copy of the tree of
its own, the jobs shared among them: the virtual PC's tests keep one core
busy for minutes while the others wait.

--only keeps the mutants to the named files of src/ (say, those a change
touched), relative to the tree's root.
"""
import argparse
import collections
import concurrent.futures
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FAST_TESTS_EXCLUDED = "Soak|Memcheck|Package|Terminals\\.(Tmux|GnuScreen)|Pictures|ManPage|Build|Conformance"
VIRTUAL_PC_TESTS = "LinuxConsole"  # a minute and more each, run alone

# (kind, pattern, replacement): applied at one match outside strings and comments.
OPERATORS = [
    ("relational", r"(?<![<>=!-])<=(?!=)", "<"),
    ("relational", r"(?<![<>=!-])>=(?!=)", ">"),
    ("relational", r"(?<=[\w)\] ])\s<\s(?=[\w(])", " <= "),
    ("relational", r"(?<=[\w)\] ])\s>\s(?=[\w(])", " >= "),
    ("equality", r"==", "!="),
    ("equality", r"!=", "=="),
    ("logical", r"&&", "||"),
    ("logical", r"\|\|", "&&"),
    ("arithmetic", r"(?<=\w) \+ 1\b", " - 1"),
    ("arithmetic", r"(?<=\w) - 1\b", " + 1"),
    ("arithmetic", r"\+\+", "--"),
    ("constant", r"(?<![\w.'\"])([2-9]|[1-9][0-9]+)(?![\w.'\"x])", None),
    ("return", r"return true;", "return false;"),
    ("return", r"return false;", "return true;"),
    ("negation", r"if \(!", "if ("),
]
CALL_STATEMENT = re.compile(r"^\s+[a-z_][\w:.>-]*(?:\.|->)?[a-z_]\w*\(.*\);\s*$")


def code_part(line):
    """The line with string and character literals blanked and any comment cut."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out).ljust(len(line))


def sites(path):
    lines = open(path).read().split("\n")
    found = []
    for number, line in enumerate(lines):
        stripped = line.strip()
        if not stripped or stripped.startswith(("#", "//", "*", "/*")) or "static_assert" in line:
            continue
        code = code_part(line)
        for kind, pattern, replacement in OPERATORS:
            for m in re.finditer(pattern, code):
                if replacement is None:
                    new = str(int(m.group(0)) + 1)
                else:
                    new = replacement
                found.append((number, m.start(), m.end(), new, kind))
        if CALL_STATEMENT.match(code) and not stripped.startswith(("return", "if", "for", "while", "case")):
            found.append((number, 0, len(line), "", "call removed"))
    return lines, found


def run(cmd, cwd, timeout=600):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout).returncode


class Copy:
    """A copy of the tree with a build of its own, where one mutant at a time
    is made, built and tested."""

    def __init__(self, work, number, jobs, whole_suite):
        self.work = work
        self.tree = os.path.join(work, f"tree{number}")
        self.build = os.path.join(work, f"build{number}")
        subprocess.run(f"git -C {ROOT} archive HEAD | tar -x -C {work} --one-top-level=tree{number}", shell=True,
                       check=True)
        run(["cmake", "-S", self.tree, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], work)
        self.rebuild = ["cmake", "--build", self.build, "-j", str(jobs)]
        ctest = ["ctest", "--test-dir", self.build, "-j", str(jobs), "--timeout", "300", "--stop-on-failure"]
        # The fast tests first, and the slow ones only for a mutant they all
        # pass: ctest starts the longest tests first, so that in one run every
        # mutant, killed or not, would wait for the virtual PC's.
        if whole_suite:
            slow = FAST_TESTS_EXCLUDED + "|" + VIRTUAL_PC_TESTS
            self.stages = [ctest + ["-E", slow], ctest + ["-R", slow]]
        else:
            self.stages = [ctest + ["-E", FAST_TESTS_EXCLUDED]]

    def builds(self):
        return run(self.rebuild, self.work) == 0

    def tests_fail(self):
        return any(run(stage, self.work, timeout=1800) != 0 for stage in self.stages)

    def verdict(self, relative, number, start, end, new):
        """What the tests make of one mutant (None where it does not build),
        and its line before and after."""
        path = os.path.join(self.tree, relative)
        original = open(path).read()
        lines = original.split("\n")
        before = lines[number]
        lines[number] = before[:start] + new + before[end:]
        open(path, "w").write("\n".join(lines))
        try:
            if not self.builds():
                return None, before, lines[number]
            try:
                return self.tests_fail(), before, lines[number]
            except subprocess.TimeoutExpired:
                return True, before, lines[number]
        finally:
            open(path, "w").write(original)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mutants", type=int, default=80)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--copies", type=int, default=1)
    parser.add_argument("--whole-suite", action="store_true")
    parser.add_argument("--only", nargs="*", default=[])
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="ktrl-mutants-")
    jobs = max(1, args.jobs // args.copies)
    with concurrent.futures.ThreadPoolExecutor(args.copies) as pool:
        copies = list(pool.map(lambda n: Copy(work, n, jobs, args.whole_suite), range(args.copies)))
        if not all(pool.map(Copy.builds, copies)):
            sys.exit("the unmutated tree does not build")
    if copies[0].tests_fail():
        sys.exit("the tests fail on the unmutated tree")

    tree = copies[0].tree
    candidates = []
    for folder, _, files in os.walk(os.path.join(tree, "src")):
        for name in files:
            path = os.path.join(folder, name)
            if args.only and os.path.relpath(path, tree) not in args.only:
                continue
            if name.endswith(".cpp"):
                _, found = sites(path)
                candidates += [(os.path.relpath(path, tree), site) for site in found]
    rng = random.Random(args.seed)
    chosen = rng.sample(candidates, min(args.mutants, len(candidates)))

    score = collections.defaultdict(lambda: [0, 0])  # folder: killed, built
    survivors, stillborn, done = [], 0, 0
    free = queue.Queue()
    for copy in copies:
        free.put(copy)
    lock = threading.Lock()

    def judge(mutant):
        nonlocal stillborn, done
        relative, (number, start, end, new, kind) = mutant
        copy = free.get()
        try:
            killed, before, after = copy.verdict(relative, number, start, end, new)
        finally:
            free.put(copy)
        folder = os.path.dirname(relative)
        with lock:
            done += 1
            if killed is None:
                stillborn += 1
                verdict = "does not build"
            else:
                score[folder][1] += 1
                if killed:
                    score[folder][0] += 1
                    verdict = "killed"
                else:
                    survivors.append((relative, number + 1, kind, before.strip(), after.strip()))
                    verdict = "SURVIVED"
            print(f"[{done}/{len(chosen)}] {verdict:14} {relative}:{number + 1} {kind}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(args.copies) as pool:
        list(pool.map(judge, chosen))

    print(f"\nseed {args.seed}: {len(chosen)} mutants, {stillborn} did not build")
    total_killed = sum(k for k, _ in score.values())
    total_built = sum(b for _, b in score.values())
    for folder in sorted(score):
        killed, built = score[folder]
        print(f"  {folder:14} {killed}/{built} killed = {killed / built:.0%}")
    if total_built:
        print(f"  {'all':14} {total_killed}/{total_built} killed = {total_killed / total_built:.1%}")
    print("\nsurvivors:")
    for relative, line, kind, before, after in sorted(survivors):
        print(f"  {relative}:{line} [{kind}]\n      {before}\n   -> {after}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
