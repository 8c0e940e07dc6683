#!/usr/bin/env bash
# Fails when a C++ file of ours differs from the checked-in .clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror
echo "check-format: all files formatted"
