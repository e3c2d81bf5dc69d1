#!/usr/bin/env bash
# The conformance test over every terminfo entry of the machine, not just
# the sample that CI runs: every byte the program sends a terminal is one of
# the entry's own strings or a named addition of the README, read strictly
# and followed as the entry's margins say, and the screen never scrolls.
# After the README's test build; prints how many entries were drawn on.
set -euo pipefail
cd "$(dirname "$0")/.."
KTRL_CONFORMANCE_ALL=1 ./build/ci/tests/e2e_tests --gtest_filter='Conformance.*'
