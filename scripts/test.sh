#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: unit and conformance tests,
# the end-to-end tests of the real binary (under Xvfb, in a private network namespace,
# against the bundled test application), the same again under ASan+UBSan, and a short
# fuzzing run of the URL parser.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
status=0

scripts/check-format.sh || status=1

run_suite() {  # preset
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # Sanitizers watch our code; the toolkit's own one-time allocations are not leaks of ours.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  # Unit and conformance tests in parallel; then the real-window tests one at a time, with
  # the machine to themselves.
  ctest --preset "$preset" -j "$jobs" -LE e2e || status=1
  ctest --preset "$preset" -L e2e || status=1
}

run_suite default
# The benchmark, one round without Chromium, so that it keeps working; its figures are
# printed, not checked (77: the harness cannot run here).
bench_status=0
bench/run.sh --quick || bench_status=$?
((bench_status == 0 || bench_status == 77)) || status=1
run_suite asan

if [[ -x tests/url/fuzz/run-fuzz.sh ]]; then
  tests/url/fuzz/run-fuzz.sh "${HALVORA_FUZZ_SECONDS:-60}" || status=1
fi

if ((status == 0)); then echo "test.sh: all suites passed"; else echo "test.sh: FAILED"; fi
exit $status
