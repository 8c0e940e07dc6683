#!/usr/bin/env bash
# Fails when a C++ file of ours differs from the checked-in .clang-format style. The style
# spells out every option, so clang-format 14 (Debian 12) and 19 (Debian 13) agree.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cc' '*.h'
else  # a copy of the sources without the repository (the Debian 13 stage's)
  find . -path ./build -prune -o -type f \( -name '*.cc' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run --Werror
echo "check-format: all files formatted"
