#!/bin/sh
# The banner and a short configuration run inside GNU screen.
set -eu
program=$(readlink -f "$1")
work=$(mktemp -d)
session="ktrl-test-$$"
trap 'screen -S "$session" -X quit 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export SCREENDIR="$work/sockets"
mkdir -m 700 "$SCREENDIR"
printf 'defutf8 on\nmaptimeout 10\n' > screenrc
env LANG=C.UTF-8 screen -c screenrc -U -d -m -S "$session" sh -c "stty cols 80 rows 25; $program; echo exit=\$? > status; sleep 30"
wait_for() {  # text
    for _ in $(seq 100); do
        screen -S "$session" -X hardcopy "$work/shot" 2>/dev/null || true
        [ -f "$work/shot" ] && grep -qF "$1" "$work/shot" && return 0
        sleep 0.05
    done
    echo "never shown: $1"; cat "$work/shot" 2>/dev/null; exit 1
}
wait_for "Do You Want To Do? Change [C]onfig"
grep -q "KaTrel v1.10" "$work/shot"
screen -S "$session" -X stuff "c$(printf '\r')"
wait_for "KAPost Log File:"
for answer in log areas out board 1:2/3 1 0 1.1; do
    screen -S "$session" -X stuff "$answer$(printf '\r')"
done
wait_for "Exiting KaTrel Config v1.1"
for _ in $(seq 100); do [ -f status ] && break; sleep 0.05; done
grep -q "exit=0" status
test "$(sed -n 4p KATREL.CFG)" = "$(printf 'out\r')"
echo "screen: banner, answers and file as expected"
