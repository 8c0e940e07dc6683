#!/usr/bin/env bash
# Fuzzes the URL parser alone for SECONDS seconds (default 60); see tests/fuzz/run-fuzz.sh,
# which builds and runs every fuzz target.
#   tests/url/fuzz/run-fuzz.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/../../fuzz/run-fuzz.sh" "${1:-60}" url
