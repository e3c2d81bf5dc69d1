#!/bin/sh
# The banner and a short configuration run inside a real tmux.
set -eu
program=$(readlink -f "$1")
work=$(mktemp -d)
socket="ktrl-test-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
# tmux starts its command with the user's shell, which for a service account
# (nobody, a CI user) may be nologin.
export SHELL=/bin/sh
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "env TERM=tmux-256color LANG=C.UTF-8 $program; echo \"exit=\$?\" > status; sleep 30"
tmux -L "$socket" set -sg escape-time 10
wait_for() {  # text
    for _ in $(seq 100); do
        tmux -L "$socket" capture-pane -p | grep -qF "$1" && return 0
        sleep 0.05
    done
    echo "never shown: $1"; tmux -L "$socket" capture-pane -p; exit 1
}
wait_for "Do You Want To Do? Change [C]onfig"
screen=$(tmux -L "$socket" capture-pane -p -e)
# light magenta half blocks, light green rules, the title in bright white
echo "$screen" | head -1 | grep -q "$(printf '\033\\[95m')" || { echo "no light magenta"; exit 1; }
echo "$screen" | head -1 | grep -q "$(printf '\033\\[92m')" || { echo "no light green"; exit 1; }
echo "$screen" | sed -n 2p | grep -q "$(printf '\033\\[97m') KaTrel v1.10" || { echo "no title"; exit 1; }
tmux -L "$socket" capture-pane -p | head -1 | grep -q "^▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄    ───" || { echo "banner glyphs wrong"; exit 1; }
tmux -L "$socket" send-keys "c" Enter
wait_for "KAPost Log File:"
tmux -L "$socket" send-keys "lgx" BSpace Left IC "o" Home "L" End Enter
for answer in areas out board 1:2/3 1 0 1.1; do
    tmux -L "$socket" send-keys "$answer" Enter
done
wait_for "Exiting KaTrel Config v1.1"
for _ in $(seq 100); do [ -f status ] && break; sleep 0.05; done
grep -q "exit=0" status
test "$(head -1 KATREL.CFG)" = "$(printf 'Log\r')"
echo "tmux: banner, keys and file as expected"
