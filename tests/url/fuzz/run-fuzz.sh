#!/usr/bin/env bash
# Builds the URL fuzz target with clang (libFuzzer + ASan + UBSan) and runs it for SECONDS
# seconds (default 60), starting from a seed corpus made of the WPT inputs.
#   tests/url/fuzz/run-fuzz.sh [SECONDS]
# Work folder: $HALVORA_FUZZ_DIR, default <repo>/build/url-fuzz. Crashing inputs are saved in
# its artifacts/ folder; the script exits non-zero when the fuzzer finds one.
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
work="${HALVORA_FUZZ_DIR:-$repo/build/url-fuzz}"
jobs="${HALVORA_FUZZ_BUILD_JOBS:-2}"

# A small top-level project holding only the URL library and its tests folder.
mkdir -p "$work/project" "$work/corpus" "$work/artifacts"
cat > "$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(halvora_url_fuzz LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_subdirectory("$repo/url" url)
add_subdirectory("$repo/tests/url" tests/url)
CMAKE

cmake -S "$work/project" -B "$work/build" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVORA_FUZZ=ON > "$work/configure.log"
cmake --build "$work/build" -j "$jobs" --target url-fuzz url-fuzz-seeds
"$work/build/tests/url/fuzz/url-fuzz-seeds" "$work/corpus"

"$work/build/tests/url/fuzz/url-fuzz" "$work/corpus" \
  -dict="$here/url.dict" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/" -print_final_stats=1
