#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the shell and runs it.
#  - When the real application's host resolves and a display is available, the shell runs
#    as it is, against the real application.
#  - Otherwise it runs on the bundled test application, inside the end-to-end harness (a
#    private network with the production host names, its own display and session bus;
#    needs root): once the projects page is drawn, a screenshot of the running shell is
#    written to ./halvora-desktop.png (its path is printed), and the shell keeps running
#    for HV_E2E_TIMEOUT seconds (default 120).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target halvora-desktop
binary=build/default/src/entry/halvora-desktop

origin=$(sed -n 's/^HALVORA_APP_ORIGIN:STRING=//p' build/default/CMakeCache.txt)
host=${origin#https://}
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && getent hosts "$host" >/dev/null 2>&1; then
  exec "$binary"
fi

echo "run.sh: $host cannot be reached or there is no display: running on the bundled test application"
export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-120}
export HV_DEMO_OUT="$PWD/halvora-desktop.png"
status=0
tests/e2e/harness/run-e2e.sh "$binary" scripts/demo_session.py || status=$?
# The session ends when its time runs out: that is the normal end of a look.
if [[ $status -eq 124 || $status -eq 0 ]]; then
  [[ -f $HV_DEMO_OUT ]] && echo "run.sh: screenshot of the shell showing the projects page: $HV_DEMO_OUT"
  exit 0
fi
exit $status
