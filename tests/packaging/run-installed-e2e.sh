#!/usr/bin/env bash
# Runs an end-to-end test against the program as `cmake --install` puts it into a fresh
# prefix (removed afterwards), instead of the program in the build tree.
#
#   run-installed-e2e.sh <cmake> <build-dir> <test.py>
set -euo pipefail
cmake=$1 build=$2 test=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "e2e: SKIP: the end-to-end harness needs root" >&2; exit 77; }
prefix_root=$(mktemp -d "${TMPDIR:-/tmp}/halvora-installed.XXXXXX")
trap 'rm -rf "$prefix_root"' EXIT
chmod 755 "$prefix_root"
"$cmake" --install "$build" --prefix "$prefix_root/prefix" >/dev/null
rc=0
"$here/../e2e/harness/run-e2e.sh" "$prefix_root/prefix/bin/halvora-desktop" "$test" || rc=$?
exit $rc
