#!/bin/sh
# The README's and the man page's recipes for scripts, run as written: an
# answer file with LF and one with CR LF line ends give the same KATREL.CFG,
# and the failure check tells a failed reset from a good one.
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

answers='C
/bbs/kapost.log
/bbs/areas.bbs
/bbs/katrel.ans
My Board
1:234/567
1
0
1.1'
printf '%s\n' "$answers" > answers.lf
printf '%s\n' "$answers" | sed 's/$/\r/' > answers.crlf

for kind in lf crlf; do
    mkdir "$kind"
    (cd "$kind" && tr -d '\r' < ../answers.$kind | tr '\n' '\r' | "$program" > ktrlcnfg.out)
    if grep -a -q ' in module KTRLCNFG at address ' "$kind/ktrlcnfg.out"; then
        echo "the $kind answers failed: $(grep -a ' in module KTRLCNFG' "$kind/ktrlcnfg.out")" >&2
        exit 1
    fi
done
cmp lf/KATREL.CFG crlf/KATREL.CFG
test "$(head -n 1 lf/KATREL.CFG)" = "$(printf '/bbs/kapost.log\r')"

# The CR LF file through the plain recipe shows itself by an empty first line.
mkdir shifted
(cd shifted && tr '\n' '\r' < ../answers.crlf | "$program" > ktrlcnfg.out)
test "$(head -n 1 shifted/KATREL.CFG)" = "$(printf '\r')"

# A good reset has no report; one whose interpreter did nothing has.
mkdir good failed
printf 'statistics' > failed/KATREL.DAT
(cd good && printf 'R\r' | "$program" > ktrlcnfg.out)
! grep -a -q ' in module KTRLCNFG at address ' good/ktrlcnfg.out
test "$(od -An -c good/KATREL.DAT | tr -d ' ')" = '\r\n'
(cd failed && printf 'R\r' | COMSPEC=/bin/false "$program" > ktrlcnfg.out)
grep -a -q ' in module KTRLCNFG at address ' failed/ktrlcnfg.out
echo "the scripting recipes work as documented"
