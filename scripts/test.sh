#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: unit and conformance tests,
# the end-to-end tests of the real binary (under Xvfb, in a private network namespace,
# against the bundled test application), the Wayland stage (the program on headless sway,
# driven from the keyboard), most X11 ones again under ASan+UBSan, the Debian package
# (built, its fields, contents and lintian report checked, its own program started once
# in the end-to-end harness), the unit tests of threaded code under ThreadSanitizer,
# and a short fuzzing run of each fuzz target; then the default suite again on Debian 13
# (scripts/debian13-stage.sh).
#
#   scripts/test.sh           # everything
#   scripts/test.sh default   # the default suite alone: build, unit and end-to-end tests
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-all}
[[ $only == all || $only == default ]] || { echo "usage: $0 [default]" >&2; exit 2; }

scripts/install-deps.sh

jobs=$(nproc)
status=0
# What failed, named again at the end: the log's tail is often all a reader sees.
failures=()
fail() { status=1; failures+=("$1"); }

[[ $only == default ]] || scripts/check-format.sh || fail "the formatting check"

# One compiler cache for every build tree: the package's build differs from the default one
# in a single object file.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

# failed_tests <build dir>: the names of the tests the last ctest run there failed.
failed_tests() {
  sed 's/^[0-9]*://' "$1/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd ' ' -
}
# Why they failed, kept for the end of the log.
reasons=()
# tests_failed <what> <build dir>: a CTest run there failed.
tests_failed() {
  fail "$1: $(failed_tests "$2")"
  reasons+=("$(python3 scripts/failure_lines.py "$2" 2>&1 || true)")
}
# The end of the log: why each test failed, then what failed.
say_failures() {
  ((${#reasons[@]} == 0)) || printf '%s\n' "${reasons[@]}"
  ((${#failures[@]} == 0)) || printf 'test.sh: failed: %s\n' "${failures[@]}"
}

run_suite() {  # preset
  local preset=$1
  cmake --preset "$preset" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # Sanitizers watch our code; the toolkit's own one-time allocations are not leaks of ours.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  # Unit and conformance tests in parallel; then the real-window tests one at a time, with
  # the machine to themselves.
  ctest --preset "$preset" -j "$jobs" -LE 'e2e|wayland' ||
    tests_failed "$preset: unit and conformance tests" "build/$preset"
  ctest --preset "$preset" -L e2e || tests_failed "$preset: end-to-end tests" "build/$preset"
}

# timed <name> <command...>: runs the command and says how long it took, so that a run's
# log shows where its time went.
timed() {
  local name=$1 started=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "test.sh: $name took $((SECONDS - started)) s"
  return $rc
}

# The .deb: build, static checks and lintian, then the packaged program's own start.
package_suite() {
  local deb root rc=0
  deb=$(scripts/build-deb.sh | tail -n 1) || return 1
  python3 tests/packaging/check_deb.py "$deb" || rc=1
  root=$(mktemp -d)
  dpkg-deb -x "$deb" "$root"
  HV_E2E_TIMEOUT=60 tests/e2e/harness/run-e2e.sh "$root/usr/bin/halvora-desktop" \
    tests/e2e/tests/start.py || { [[ $? -eq 77 ]] || rc=1; }
  rm -rf "$root"
  return $rc
}

timed "the default suite" run_suite default
if [[ $only == default ]]; then
  say_failures
  if ((status == 0)); then echo "test.sh: default suite passed"; else echo "test.sh: FAILED"; fi
  exit $status
fi
# The Wayland stage: the same program on headless sway, driven from the keyboard (default
# build only).
timed "the Wayland stage" ctest --preset default -L wayland --output-on-failure ||
  tests_failed "the Wayland stage" build/default
timed "the package" package_suite || fail "the package"
# The benchmarks, one round without Chromium and the editor workload reduced to the shell
# on a short script, so that they keep working; their figures are printed, not checked
# (77: the harness cannot run here).
bench_status=0
timed "the benchmarks" bench/run.sh --quick || bench_status=$?
((bench_status == 0 || bench_status == 77)) || fail "the benchmarks"
timed "the sanitizer suite" run_suite asan

# ThreadSanitizer: the unit tests only (print requests racing, work posted to the main
# thread, the pending downloads table, the bridge script); the toolkit's own libraries
# are not built for it, so the real-window tests stay out.
tsan_suite() {
  cmake --preset tsan >/dev/null && cmake --build --preset tsan -j "$jobs" &&
    ctest --preset tsan -j "$jobs"
}
timed "the thread sanitizer suite" tsan_suite || fail "the thread sanitizer suite"

# Each fuzz target (URL parser, title dispatch, deep links, download names) for
# HALVORA_FUZZ_SECONDS seconds: about a minute in all.
timed "fuzzing" tests/fuzz/run-fuzz.sh "${HALVORA_FUZZ_SECONDS:-15}" || fail "fuzzing"

# The default suite on the other Debian release (77: it cannot run here).
stage_status=0
timed "the Debian 13 stage" scripts/debian13-stage.sh || stage_status=$?
((stage_status == 0 || stage_status == 77)) || fail "the Debian 13 stage"

echo "test.sh: the whole run took $SECONDS s"
say_failures
if ((status == 0)); then echo "test.sh: all suites passed"; else echo "test.sh: FAILED"; fi
exit $status
