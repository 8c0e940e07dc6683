#!/usr/bin/env bash
# The shell's benchmarks, each run inside the end-to-end harness (root, private namespaces,
# Xvfb, the bundled test application). Builds the shell and the bare WebKitGTK reference
# program first. See the README's "Benchmark" section.
#
#   bench/run.sh [--build-dir DIR] [--quick] [bench.py options...]   start-up and memory
#   bench/run.sh [--build-dir DIR] --idle [idle.py options...]       CPU while idle (60 s)
#   bench/run.sh [--build-dir DIR] --leaks [leaks.py options...]     1,000 navigations
#   bench/run.sh [--build-dir DIR] --editor [editor_bench.py options...]  a real editor
#                    holding a long screenplay: load, memory, typing latency, scrolling
#   bench/run.sh [--build-dir DIR] --timeline [--runs N]   where a start's time goes
#
#   --quick          one round, no Chromium: what CI runs so that the benchmark keeps working;
#                    then the editor workload, reduced (the shell only, a short script, a few
#                    keys), its figures printed, not checked
#   --build-dir DIR  an existing build folder (default build/default, configured if missing)
#   bench.py options --rounds N (default 5), --chromium no,
#                    --shell LABEL=PROGRAM[,NAME=VALUE...] (another build, more environment),
#                    --env LABEL:NAME=VALUE
#   idle.py options  --seconds N, --program PROGRAM [ARG...] (e.g. the bare program)
#   leaks.py options --navigations N
#   editor_bench.py options --rounds N (default 4), --keys N (default 200 at each place),
#                    --paragraphs N (default 6000), --only LABEL,..., --chromium no,
#                    --shell ..., --env ... (as bench.py)
#
# Chromium's app mode is measured when `chromium` is installed (and certutil, to make it
# trust the run's test CA).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
mode=start
quick=0
args=()
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
    --idle) mode=idle ;;
    --leaks) mode=leaks ;;
    --editor) mode=editor ;;
    --timeline) mode=timeline ;;
    --build-dir) build=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

if [[ -f $build/CMakeCache.txt ]]; then
  cmake "$build" >/dev/null  # picks up the bench folder in a build configured before it
else
  cmake --preset default >/dev/null
  build=build/default
fi
cmake --build "$build" -j "$(nproc)" --target halvora-desktop halvora-bench-bare >/dev/null
shell=$build/src/entry/halvora-desktop
bare=$(realpath "$build/bench/halvora-bench-bare")

case $mode in
  idle)
    export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-300}
    exec tests/e2e/harness/run-e2e.sh "$shell" bench/idle.py "${args[@]}" ;;
  leaks)
    export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-3600}
    exec tests/e2e/harness/run-e2e.sh "$shell" bench/leaks.py "${args[@]}" ;;
  editor)
    # A candidate's run types 2 x 200 letters and their BackSpaces: up to ~3 min when slow.
    export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-3600}
    exec tests/e2e/harness/run-e2e.sh "$shell" bench/editor_bench.py --bare "$bare" "${args[@]}" ;;
  timeline)
    export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-600}
    exec tests/e2e/harness/run-e2e.sh "$shell" bench/timeline.py --bare "$bare" "${args[@]}" ;;
esac

rounds=5
if ((quick)); then
  rounds=1
  args=(--chromium no "${args[@]}")
fi
# Each round starts every candidate once (up to ~15 s each on a busy machine).
export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-$((120 + rounds * 120))}
if ((!quick)); then
  exec tests/e2e/harness/run-e2e.sh "$shell" bench/bench.py --bare "$bare" --rounds "$rounds" \
    "${args[@]}"
fi
tests/e2e/harness/run-e2e.sh "$shell" bench/bench.py --bare "$bare" --rounds 1 "${args[@]}"
# The editor workload, reduced so that it keeps working: the shell alone, a short script.
HV_E2E_TIMEOUT=120 exec tests/e2e/harness/run-e2e.sh "$shell" bench/editor_bench.py \
  --bare "$bare" --rounds 1 --chromium no --only shell --paragraphs 600 --keys 5
