#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer + ASan + UBSan) and runs each for SECONDS
# seconds (default 30), starting from its seed corpus:
#   url            the URL parser and domain to ASCII (seeds: the WPT inputs)
#   title-signal   the page bridge's title dispatch
#   deep-link      deep-link addresses to application targets
#   download-name  temporary names of downloads
#   open-scope     the shell-open pattern, scope globs and the parsing of addresses to open
#   tests/fuzz/run-fuzz.sh [SECONDS [TARGET...]]
# Work folder: $HALVORA_FUZZ_DIR, default <repo>/build/fuzz; the growing corpora are kept in
# its corpus/<target>/ folders between runs. Crashing inputs are saved in artifacts/<target>/;
# the script exits non-zero when any target finds one. Replay one with
# <work>/build/tests/fuzz/<target>-fuzz <input> (or the normal build's <target>-fuzz-replay).
set -euo pipefail
seconds="${1:-30}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(url title-signal deep-link download-name open-scope)
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
work="${HALVORA_FUZZ_DIR:-$repo/build/fuzz}"
jobs="${HALVORA_FUZZ_BUILD_JOBS:-2}"
# A clang that compiles std::expected: clang 16 on Debian 12 (its default is 14), the default
# clang 19 on Debian 13.
cxx="${CXX_FUZZ:-}"
if [[ -z $cxx ]]; then
  for candidate in clang++-19 clang++-16; do
    command -v "$candidate" >/dev/null && { cxx=$candidate; break; }
  done
  [[ -n $cxx ]] || { echo "run-fuzz: no clang++-19 or clang++-16 (scripts/install-deps.sh)" >&2; exit 1; }
fi

binary() {  # target name -> libFuzzer binary
  if [[ $1 == url ]]; then echo "$work/build/tests/url/fuzz/url-fuzz"; else echo "$work/build/tests/fuzz/$1-fuzz"; fi
}

mkdir -p "$work"
cmake -S "$here/project" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=("$t-fuzz"); done
[[ " ${targets[*]} " == *" url "* ]] && build_targets+=(url-fuzz-seeds)
# Build-time tools are instrumented too; their one-time allocations are not findings.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$work/build" -j "$jobs" --target "${build_targets[@]}"

status=0
for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  mkdir -p "$corpus" "$work/artifacts/$t"
  extra=()
  if [[ $t == url ]]; then
    "$work/build/tests/url/fuzz/url-fuzz-seeds" "$corpus" > /dev/null
    extra=(-dict="$repo/tests/url/fuzz/url.dict" -max_len=4096)
  else
    extra=("$here/corpus/${t//-/_}")  # the checked-in seeds, read but never written
    [[ -f "$here/${t//-/_}.dict" ]] && extra+=(-dict="$here/${t//-/_}.dict")
  fi
  echo "== fuzzing $t for $seconds s"
  "$(binary "$t")" "$corpus" "${extra[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/$t/" -print_final_stats=1 \
    > "$work/$t.log" 2>&1 || { status=1; tail -n 40 "$work/$t.log"; }
  grep -E "^stat::number_of_executed_units|^Done" "$work/$t.log" || true
done
exit $status
