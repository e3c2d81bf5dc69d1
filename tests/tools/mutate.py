#!/usr/bin/python3
"""mutate.py - how strong the tests are: seeded mutation testing of src/.

Each mutant changes one operator, constant, call or return in one line of
src/, in a copy of the tree; the copy is rebuilt and the fast tests run
(everything but the soak, memcheck, package, real-terminal and picture
tests). A mutant the tests fail on is killed; one they pass survives; one
that does not build is left out. The score per folder and every survivor
are printed, the kind of change beside it.

  /usr/bin/python3 tests/tools/mutate.py [--seed N] [--mutants N] [--jobs N] [--whole-suite]
                                         [--only PATH ...]

--whole-suite runs every test per mutant, the slow ones included: a
behaviour only a slow test holds then counts as held. The slow tests run
after the fast ones, for a mutant that the fast ones leave alive.

--only keeps the mutants to the named files of src/ (say, those a change
touched), relative to the tree's root.
"""
import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mutants", type=int, default=80)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--whole-suite", action="store_true")
    parser.add_argument("--only", nargs="*", default=[])
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="ktrl-mutants-")
    tree, build = os.path.join(work, "tree"), os.path.join(work, "build")
    subprocess.run(f"git -C {ROOT} archive HEAD | tar -x -C {work} --one-top-level=tree", shell=True, check=True)
    run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], work)
    rebuild = ["cmake", "--build", build, "-j", str(args.jobs)]
    if run(rebuild, work) != 0:
        sys.exit("the unmutated tree does not build")
    ctest = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--timeout", "300", "--stop-on-failure"]
    # The fast tests first, and the slow ones only for a mutant they all
    # pass: ctest starts the longest tests first, so that in one run every
    # mutant, killed or not, would wait for the virtual PC's.
    if args.whole_suite:
        slow = FAST_TESTS_EXCLUDED + "|" + VIRTUAL_PC_TESTS
        stages = [ctest + ["-E", slow], ctest + ["-R", slow]]
    else:
        stages = [ctest + ["-E", FAST_TESTS_EXCLUDED]]

    def tests_fail():
        return any(run(stage, work, timeout=1800) != 0 for stage in stages)

    if tests_fail():
        sys.exit("the tests fail on the unmutated tree")

    candidates = []
    for folder, _, files in os.walk(os.path.join(tree, "src")):
        for name in files:
            path = os.path.join(folder, name)
            if args.only and os.path.relpath(path, tree) not in args.only:
                continue
            if name.endswith(".cpp"):
                _, found = sites(path)
                candidates += [(path, site) for site in found]
    rng = random.Random(args.seed)
    chosen = rng.sample(candidates, min(args.mutants, len(candidates)))

    score = collections.defaultdict(lambda: [0, 0])  # folder: killed, built
    survivors, stillborn = [], 0
    for index, (path, (number, start, end, new, kind)) in enumerate(chosen, 1):
        original = open(path).read()
        lines = original.split("\n")
        before = lines[number]
        lines[number] = before[:start] + new + before[end:]
        open(path, "w").write("\n".join(lines))
        relative = os.path.relpath(path, tree)
        folder = os.path.dirname(relative)
        try:
            if run(rebuild, work) != 0:
                stillborn += 1
                verdict = "does not build"
            else:
                score[folder][1] += 1
                try:
                    killed = tests_fail()
                except subprocess.TimeoutExpired:
                    killed = True
                if killed:
                    score[folder][0] += 1
                    verdict = "killed"
                else:
                    survivors.append((relative, number + 1, kind, before.strip(), lines[number].strip()))
                    verdict = "SURVIVED"
        finally:
            open(path, "w").write(original)
        print(f"[{index}/{len(chosen)}] {verdict:14} {relative}:{number + 1} {kind}", flush=True)
    run(rebuild, work)

    print(f"\nseed {args.seed}: {len(chosen)} mutants, {stillborn} did not build")
    total_killed = sum(k for k, _ in score.values())
    total_built = sum(b for _, b in score.values())
    for folder in sorted(score):
        killed, built = score[folder]
        print(f"  {folder:14} {killed}/{built} killed = {killed / built:.0%}")
    if total_built:
        print(f"  {'all':14} {total_killed}/{total_built} killed = {total_killed / total_built:.0%}")
    print("\nsurvivors:")
    for relative, line, kind, before, after in survivors:
        print(f"  {relative}:{line} [{kind}]\n      {before}\n   -> {after}")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
