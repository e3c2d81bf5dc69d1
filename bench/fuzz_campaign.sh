#!/usr/bin/env bash
# A fuzzing campaign, not part of CI: every target run until it has executed
# RUNS inputs (10 million unless told), on all cores, from its corpus in the
# tree; new inputs go to a working copy, which is merged back into the
# tree's corpus at the end. A finding stops its target and is kept where the
# campaign stands.
#
#   bash bench/fuzz_campaign.sh [RUNS] [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decoder_editor value_reader screen renderer)
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    binary=build/fuzz/tests/fuzz/${target}_fuzz
    corpus=tests/fuzz/corpus/$target
    mkdir -p "$work/$target" "$corpus"
    cp "$corpus"/* "$work/$target"/ 2>/dev/null || true
    started=$SECONDS
    # Each of the jobs runs its share of the inputs.
    "$binary" -runs=$((runs / jobs + 1)) -jobs="$jobs" -workers="$jobs" -max_len=512 -print_final_stats=1 \
        "$work/$target" > "$work/$target.log" 2>&1 || {
        echo "$target: a finding; its input and log are kept in $PWD" >&2
        cp "$work"/"$target".log . 2>/dev/null || true
        cat fuzz-*.log 2>/dev/null | tail -40 >&2 || true
        exit 1
    }
    executed=$(cat fuzz-*.log 2>/dev/null | grep -h '^stat::number_of_executed_units' | awk '{s += $2} END {print s}')
    rm -f fuzz-*.log
    "$binary" -merge=1 "$corpus" "$work/$target" > /dev/null 2>&1
    echo "$target: ${executed:-?} inputs in $((SECONDS - started)) s on $jobs cores, no finding;" \
        "corpus now $(ls "$corpus" | wc -l) inputs"
done
