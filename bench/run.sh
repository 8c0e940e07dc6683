#!/usr/bin/env bash
# The shell's start-up and memory benchmark: builds the shell and the bare WebKitGTK
# reference program, then runs bench.py inside the end-to-end harness (root, private
# namespaces, Xvfb, the bundled test application). See the README's "Benchmark" section.
#
#   bench/run.sh [--quick] [--build-dir DIR] [bench.py options...]
#
#   --quick          one round, no Chromium: what CI runs so that the benchmark keeps working
#   --build-dir DIR  an existing build folder (default build/default, configured if missing)
#   bench.py options --rounds N, --chromium no, --shell LABEL=PROGRAM, --env LABEL:NAME=VALUE
#
# Chromium's app mode is measured when `chromium` is installed (and certutil, to make it
# trust the run's test CA).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
quick=0
args=()
while (($#)); do
  case $1 in
    --quick) quick=1 ;;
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

rounds=5
if ((quick)); then
  rounds=1
  args=(--chromium no "${args[@]}")
fi
# Each round starts every candidate once (up to ~15 s each on a busy machine).
export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-$((120 + rounds * 120))}
exec tests/e2e/harness/run-e2e.sh "$build/src/entry/halvora-desktop" bench/bench.py \
  --bare "$(realpath "$build/bench/halvora-bench-bare")" --rounds "$rounds" "${args[@]}"
