#!/usr/bin/env bash
# The conformance test over every terminfo entry of the machine, not just
# the sample that CI runs: every sequence the program sends a terminal is one
# of its own capabilities or a named addition. After the README's test build.
set -euo pipefail
cd "$(dirname "$0")/.."
KTRL_CONFORMANCE_ALL=1 ./build/ci/tests/e2e_tests --gtest_filter='Conformance.*'
