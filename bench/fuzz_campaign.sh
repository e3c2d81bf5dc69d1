#!/usr/bin/env bash
# A fuzzing campaign, not part of CI: every target run until it has executed
# RUNS inputs (10 million unless told) or SECONDS have passed (an hour unless
# told), on all cores, from its corpus in the tree; new inputs go to a
# working copy, which is merged back into the tree's corpus at the end. A
# finding is a crash, leak, timeout or out-of-memory input that libFuzzer
# wrote: it stops the campaign and is kept where the campaign stands. A run
# that ended otherwise (its time ran out, it was interrupted) is no finding,
# and its corpus is merged all the same.
#
#   bash bench/fuzz_campaign.sh [RUNS [SECONDS [TARGET ...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
seconds=${2:-3600}
shift 2 || shift $# || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decoder_editor value_reader screen renderer interpreter cursor_report)
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    binary=build/fuzz/tests/fuzz/${target}_fuzz
    corpus=tests/fuzz/corpus/$target
    mkdir -p "$work/$target" "$work/$target.artifacts" "$corpus"
    cp "$corpus"/* "$work/$target"/ 2>/dev/null || true
    started=$SECONDS
    # Each of the jobs runs its share of the inputs, in the time given.
    "$binary" -runs=$((runs / jobs + 1)) -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" -max_len=512 \
        -print_final_stats=1 -artifact_prefix="$work/$target.artifacts/" "$work/$target" \
        > "$work/$target.log" 2>&1 || true
    executed=$(cat fuzz-*.log 2>/dev/null | grep -h '^stat::number_of_executed_units' | awk '{s += $2} END {print s}')
    findings=$(find "$work/$target.artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    if [ "$findings" -gt 0 ]; then
        mkdir -p "fuzz-findings/$target"
        cp "$work/$target.artifacts"/* "fuzz-findings/$target"/
        cat fuzz-*.log 2>/dev/null | grep -h -A30 'ERROR\|deadly' | head -60 >&2 || true
        mv fuzz-*.log "fuzz-findings/$target"/ 2>/dev/null || true
        echo "$target: $findings finding(s), kept in $PWD/fuzz-findings/$target" >&2
        exit 1
    fi
    rm -f fuzz-*.log
    # The tree keeps the fewest inputs that reach every edge the old corpus
    # and the campaign's finds reach; the hit counts are left to the runs.
    minimal=$(mktemp -d)
    "$binary" -merge=1 -use_counters=0 "$minimal" "$corpus" "$work/$target" > /dev/null 2>&1
    rm -f "$corpus"/*
    cp "$minimal"/* "$corpus"/
    rm -rf "$minimal"
    echo "$target: ${executed:-?} inputs in $((SECONDS - started)) s on $jobs cores, no finding;" \
        "corpus now $(ls "$corpus" | wc -l) inputs"
done
