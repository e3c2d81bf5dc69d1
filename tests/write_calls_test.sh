#!/bin/sh
# A configuration write is cheap and flat: from the first touch of
# KATREL.CFG (the lock of the directory comes first) to the flush of the
# directory it makes at most 14 system calls, the lock included; it lists
# no directory, and it never creates KATREL.CFG by name, so that there is
# no empty one at any moment. A count is a fact of the code, not a timing.
#   write_calls_test.sh PROGRAM STRACE
set -u
program=$1
strace=$2
limit=14
failed=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
log=$(mktemp)
trap 'rm -rf "$dir" "$log"' EXIT
cd "$dir" || exit 1

# $1 says what is checked; KATREL.CFG is set up before.
check() {
    printf 'C\ra\rb\rc\rd\re\r1\r0\r1.1\r' | "$strace" -f -qq -o "$log" "$program" >/dev/null
    calls=$(awk '
        !start && (/openat\(AT_FDCWD, "\.", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = [0-9]/ || /KATREL\.CFG/) {
            start = 1; if (/O_DIRECTORY/) fd = $NF
        }
        start { n++ }
        start && fd != "" && index($0, "fsync(" fd ")") { print n; exit }
    ' "$log")
    if [ -z "$calls" ]; then
        echo "FAIL $1: no flush of the locked directory found"
        failed=1
    elif [ "$calls" -gt "$limit" ]; then
        echo "FAIL $1: $calls system calls, more than $limit"
        failed=1
    else
        echo "ok   $1: $calls system calls"
    fi
    if grep -q 'getdents' "$log"; then
        echo "FAIL $1: the directory was listed"
        failed=1
    fi
    if grep -q '"KATREL\.CFG", [A-Z_|]*O_CREAT' "$log"; then
        echo "FAIL $1: KATREL.CFG was created by name"
        failed=1
    fi
    if [ "$(head -c 3 KATREL.CFG)" != "$(printf 'a\r\n')" ]; then
        echo "FAIL $1: KATREL.CFG was not written"
        failed=1
    fi
}

rm -f KATREL.CFG
check "no KATREL.CFG before"
check "a KATREL.CFG to replace"
alone=$calls
mkdir many && (cd many && seq 10000 | sed 's/^/KATREL.CFG./' | xargs touch) && mv many/* . && rmdir many
check "the same among 10,000 other files"
if [ "$calls" != "$alone" ]; then
    echo "FAIL the cost grew with the files of the directory: $alone, then $calls"
    failed=1
fi
if [ "$(id -u)" = 0 ]; then
    chown 4321:4322 KATREL.CFG
    check "root gives the new file to the old one's owner"
else
    echo "skip root gives the new file to the old one's owner: needs root"
fi
exit $failed
