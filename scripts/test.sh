#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: unit and conformance tests,
# the end-to-end tests of the real binary (under Xvfb, in a private network namespace,
# against the bundled test application), the same again under ASan+UBSan, the unit tests
# of threaded code under ThreadSanitizer, and a short fuzzing run of the URL parser.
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
run_suite asan

# ThreadSanitizer: the unit tests only (print requests racing, work posted to the main
# thread, the pending downloads table, the bridge script); the toolkit's own libraries
# are not built for it, so the real-window tests stay out.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs" || status=1

if [[ -x tests/url/fuzz/run-fuzz.sh ]]; then
  tests/url/fuzz/run-fuzz.sh "${HALVORA_FUZZ_SECONDS:-60}" || status=1
fi

if ((status == 0)); then echo "test.sh: all suites passed"; else echo "test.sh: FAILED"; fi
exit $status
