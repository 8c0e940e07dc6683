#!/usr/bin/env bash
# End-to-end harness: runs the production binary, unmodified, against the local test
# application, inside a private network, mount and PID namespace, under Xvfb with a
# window manager and a D-Bus session bus of its own.
#
#   run-e2e.sh <halvora-desktop> <test.py> [test arguments...]
#
# The program sees the production host names (an /etc/hosts bind-mounted inside the
# namespace maps them to 127.0.0.1) and trusts the test application's certificate through
# the system CA bundle (bind-mounted: the system bundle plus a CA made for this run). No
# TLS check is turned off and the program has no test switch.
#
# Exit status: the test's; 77 when the harness cannot run here (not root, no namespaces);
# 124 when the test ran out of time.
#
# Optional environment:
#   HV_E2E_TIMEOUT        seconds the test may take (default 90)
#   HV_E2E_KEEP=1         keep the run's folder even when the test passes
#   HV_E2E_ARTIFACTS_DIR  folder that receives the test's screenshots, in a subfolder
#                         named after the test (the build folder, under CTest)
#   HV_E2E_APP_ORIGIN, HV_E2E_YOUTUBE_HOST, HV_E2E_VIMEO_HOST, HV_E2E_SUPABASE_HOST
#                         the host names the program was built with (default: production)
#   HV_E2E_PYTHON         the Python 3 interpreter (default: python3)
#   HV_E2E_DISPLAY_SERVER x11 (default: Xvfb and openbox) or wayland (headless sway; see
#                         wayland-session.sh)
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_ROOT=$(dirname "$HERE")
SELF="$HERE/$(basename "${BASH_SOURCE[0]}")"
PY=${HV_E2E_PYTHON:-python3}

say() { printf 'e2e: %s\n' "$*" >&2; }
die() { say "ERROR: $*"; exit 1; }
skip() { say "SKIP: $*"; exit 77; }

# wait_until <pid> <what> <command...>: polls the command for up to 10 s; fails when it
# never succeeds or when the process <pid> (what it waits for) has ended.
wait_until() {
  local pid=$1 what=$2 n=0
  shift 2
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || die "$what: the process ended (see $HV_E2E_RUN/logs)"
    ((++n > 100)) && die "$what: not within 10 s"
    sleep 0.1
  done
}
display_written() { grep -qs '^[0-9]' "$HV_E2E_RUN/run/display"; }
app_answers() {
  "$PY" -c 'import ssl, sys, urllib.request
ctx = ssl.create_default_context(cafile="/etc/ssl/certs/ca-certificates.crt")
urllib.request.urlopen(sys.argv[1], context=ctx, timeout=2).read()' \
    "https://$HV_E2E_APP_HOST/__e2e/health" 2>/dev/null
}
# The Wayland session (sway in place of Xvfb and openbox).
# shellcheck source=wayland-session.sh
source "$HERE/wayland-session.sh"

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# ---------------------------------------------------------------------------------------
# Stage 3, inside dbus-run-session: display, window manager, the test itself.
stage_session() {
  [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || die "no session bus address inside dbus-run-session"
  if [[ $HV_E2E_DISPLAY_SERVER == wayland ]]; then
    local wayland_rc=0
    session_wayland "$@" || wayland_rc=$?
    return $wayland_rc
  fi
  local run="$HV_E2E_RUN"
  # Globals, not locals: the EXIT trap runs after this function has returned.
  XVFB_PID="" WM_PID=""
  trap '[[ -z "$WM_PID" ]] || kill "$WM_PID" 2>/dev/null; [[ -z "$XVFB_PID" ]] || kill "$XVFB_PID" 2>/dev/null; true' EXIT

  # Xvfb picks a free display number itself and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset \
    3>"$run/run/display" >"$run/logs/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_until "$XVFB_PID" "Xvfb giving its display number" display_written
  export DISPLAY=":$(head -n1 "$run/run/display" | tr -dc '0-9')"
  export HV_E2E_DISPLAY="$DISPLAY"
  # No key repeats: a test's key press held a little long on a loaded machine would
  # otherwise type its letter twice.
  # (`xset q` keeps saying "on" for Xvfb's core keyboard; the XTest keyboard the tests type
  # with stops repeating all the same: a key held 1.5 s gives 20 presses before, 1 after.)
  xset r off

  openbox --sm-disable >"$run/logs/openbox.log" 2>&1 &
  WM_PID=$!
  wait_until "$WM_PID" "openbox taking the display" wm_running

  say "display $DISPLAY, session bus $DBUS_SESSION_BUS_ADDRESS"
  local rc=0
  # Every test (and benchmark) imports its helpers from lib/ (e2e_util, x11_probe).
  timeout --kill-after=5 "$HV_E2E_TIMEOUT" \
    env PYTHONPATH="$E2E_ROOT/lib${PYTHONPATH:+:$PYTHONPATH}" "$PY" -u "$HV_E2E_TEST" "$@" || rc=$?
  [[ $rc -eq 124 ]] && say "TIMEOUT: the test did not end within $HV_E2E_TIMEOUT s"
  return $rc
}

# ---------------------------------------------------------------------------------------
# Stage 2, PID 1 of the new namespaces: loopback, hosts, CA bundle, the test application.
stage_namespace() {
  local run="$HV_E2E_RUN"
  mount --make-rprivate /
  ip link set lo up
  # Loopback alone is not enough: GLib's resolver (AI_ADDRCONFIG) refuses every name,
  # /etc/hosts included, when the only addresses are loopback ones.
  ip addr add 127.0.0.2/8 dev lo
  mount --bind "$run/etc/hosts" /etc/hosts
  # The X server's socket folder is this run's own: runs at the same time on the machine
  # (other PID namespaces, where each other's lock-file PIDs mean nothing) may pick the same
  # display number, and a socket replaced under the WebKit sandbox makes its web process die
  # with "cannot open display".
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777,size=1m tmpfs /tmp/.X11-unix
  # So is the folder where the X server compiles its keymap: it names the file after its
  # display number alone (server-0.xkm), so servers of runs at the same time, each on :0 in
  # its own namespaces, write and remove one another's file. An X server that reads another's
  # half-written or removed keymap dies ("Failed to compile keymap") or runs with a keyboard
  # that has no key map, where the keys a test sends do nothing.
  if [[ -d /var/lib/xkb ]]; then
    mount -t tmpfs -o mode=0755,size=1m tmpfs /var/lib/xkb
  fi
  mount --bind "$run/tls/bundle.crt" /etc/ssl/certs/ca-certificates.crt

  "$PY" -u "$E2E_ROOT/app/server.py" --cert "$run/tls/server.crt" --key "$run/tls/server.key" \
    --log "$HV_E2E_SERVER_LOG" --app-host "$HV_E2E_APP_HOST" \
    --youtube-host "$HV_E2E_YOUTUBE_HOST" --vimeo-host "$HV_E2E_VIMEO_HOST" \
    --supabase-host "$HV_E2E_SUPABASE_HOST" --outside-host "$HV_E2E_OUTSIDE_HOST" \
    >"$run/logs/server.out" 2>&1 &
  SERVER_PID=$!
  trap '[[ -z "${SERVER_PID:-}" ]] || kill "$SERVER_PID" 2>/dev/null; true' EXIT

  # Ready when it answers through the name in /etc/hosts and the system CA bundle: this
  # proves the name mapping and the trust set-up the program will rely on.
  wait_until "$SERVER_PID" "the test application answering" app_answers

  local rc=0
  HV_E2E_STAGE=session dbus-run-session -- "$SELF" "$@" || rc=$?
  return $rc
}

# ---------------------------------------------------------------------------------------
# Stage 1, outside: checks, certificates, files, then the namespaces.

make_tls() {
  local dir=$1 hosts=("${@:2}") san="" h
  for h in "${hosts[@]}"; do san+="${san:+,}DNS:$h"; done
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Halvora E2E Test CA" -keyout "$dir/ca.key" -out "$dir/ca.crt" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=${hosts[0]}" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  cat >"$dir/server.ext" <<EOF
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
EOF
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
  cat /etc/ssl/certs/ca-certificates.crt "$dir/ca.crt" >"$dir/bundle.crt"
}

# A handler for every external kind of address the shell may hand to the system: it
# appends what it was asked to open to the recorder log, one line per call.
make_recorder() {
  local run=$1
  local apps="$XDG_DATA_HOME/applications"
  mkdir -p "$apps" "$XDG_CONFIG_HOME"
  cat >"$run/bin/recorder" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>'$HV_E2E_RECORDER_LOG'
EOF
  chmod +x "$run/bin/recorder"
  local types="x-scheme-handler/https x-scheme-handler/http x-scheme-handler/mailto"
  types+=" x-scheme-handler/tel x-scheme-handler/whatsapp inode/directory"
  {
    echo "[Desktop Entry]"
    echo "Type=Application"
    echo "Name=E2E Recorder"
    echo "Exec=$run/bin/recorder %u"
    echo "NoDisplay=true"
    printf 'MimeType='; printf '%s;' $types; echo
  } >"$apps/hv-e2e-recorder.desktop"
  {
    echo "[Default Applications]"
    for t in $types; do echo "$t=hv-e2e-recorder.desktop"; done
    echo "[Added Associations]"
    for t in $types; do echo "$t=hv-e2e-recorder.desktop;"; done
  } >"$XDG_CONFIG_HOME/mimeapps.list"
  update-desktop-database "$apps"
}

stage_outer() {
  [[ $# -ge 2 ]] || { echo "usage: $0 <halvora-desktop> <test.py> [test arguments...]" >&2; exit 2; }
  local binary test
  binary=$(realpath "$1") || die "no such program: $1"
  test=$(realpath "$2") || die "no such test: $2"
  shift 2

  [[ $(id -u) -eq 0 ]] || skip "the end-to-end harness needs root (private network and mount namespaces)"
  command -v unshare >/dev/null || skip "unshare is not available"
  unshare --net --mount --pid --fork true 2>/dev/null ||
    skip "this machine does not allow new network, mount and PID namespaces"
  # WebKit leaves this file behind when it ever believed it ran in a Flatpak sandbox; with
  # it present every later WebKit run on the machine misbehaves.
  [[ ! -e /.flatpak-info ]] || die "/.flatpak-info exists on this machine: an earlier WebKit run left it behind; remove it (after checking that this is no Flatpak sandbox) and run again"
  local missing="" tool
  for tool in Xvfb openbox xdotool xwininfo xprop import dbus-run-session gdbus openssl ip \
              update-desktop-database timeout "$PY"; do
    command -v "$tool" >/dev/null || missing+=" $tool"
  done
  export HV_E2E_DISPLAY_SERVER=${HV_E2E_DISPLAY_SERVER:-x11}
  case "$HV_E2E_DISPLAY_SERVER" in
    x11) ;;
    wayland) for tool in "${WAYLAND_TOOLS[@]}"; do
               command -v "$tool" >/dev/null || missing+=" $tool"
             done ;;
    *) die "HV_E2E_DISPLAY_SERVER is x11 or wayland, not $HV_E2E_DISPLAY_SERVER" ;;
  esac
  [[ -z "$missing" ]] || die "missing tools:$missing (see tests/e2e/README.md)"
  [[ -x "$binary" ]] || die "not an executable program: $binary"

  local origin=${HV_E2E_APP_ORIGIN:-https://app.halvora.com}
  export HV_E2E_APP_ORIGIN=$origin
  export HV_E2E_APP_HOST=${origin#https://}
  export HV_E2E_SITE_HOST=${HV_E2E_APP_HOST#*.}
  export HV_E2E_YOUTUBE_HOST=${HV_E2E_YOUTUBE_HOST:-www.youtube-nocookie.com}
  export HV_E2E_VIMEO_HOST=${HV_E2E_VIMEO_HOST:-player.vimeo.com}
  export HV_E2E_SUPABASE_HOST=${HV_E2E_SUPABASE_HOST:-halvora.supabase.co}
  export HV_E2E_OUTSIDE_HOST=other.example.test
  export HV_E2E_TIMEOUT=${HV_E2E_TIMEOUT:-90}
  export HV_E2E_TEST_NAME
  HV_E2E_TEST_NAME=$(basename "$test" .py)

  local run
  run=$(mktemp -d "${TMPDIR:-/tmp}/halvora-e2e-$HV_E2E_TEST_NAME.XXXXXX")
  chmod 755 "$run"
  mkdir -p "$run"/{tls,etc,logs,bin,run,work,home}
  export HV_E2E_RUN=$run HV_E2E_TEST=$test HV_E2E_BINARY=$binary
  export HV_E2E_SERVER_LOG=$run/logs/server.log HV_E2E_RECORDER_LOG=$run/logs/recorder.log
  export HV_E2E_WORK_DIR=$run/work
  export HV_E2E_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt
  : >"$HV_E2E_SERVER_LOG"
  : >"$HV_E2E_RECORDER_LOG"

  local hosts=("$HV_E2E_APP_HOST" "$HV_E2E_SITE_HOST" "$HV_E2E_YOUTUBE_HOST"
               "$HV_E2E_VIMEO_HOST" "$HV_E2E_SUPABASE_HOST" "$HV_E2E_OUTSIDE_HOST")
  make_tls "$run/tls" "${hosts[@]}" || die "could not make the test certificates"
  {
    echo "127.0.0.1 localhost"
    echo "::1 localhost ip6-localhost ip6-loopback"
    echo "127.0.0.1 ${hosts[*]}"
  } >"$run/etc/hosts"

  # The run's own home and XDG folders; the session bus, Xvfb and the program share them.
  export HOME=$run/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$run/xdg-runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  make_recorder "$run" >/dev/null || die "could not set up the handler recorder"
  # Nothing of the caller's desktop session may leak in: a bus address whose socket does
  # not exist makes WebKit believe it runs in a Flatpak sandbox.
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY SESSION_MANAGER
  # Toolkit libraries leak at exit; LeakSanitizer would turn a clean exit into status 23.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

  say "test $HV_E2E_TEST_NAME, run folder $run"
  local rc=0
  # The namespaces' PID 1 is stage 2; when it ends, every process left inside is killed.
  # The outer limit only catches a harness that hangs itself.
  timeout --kill-after=5 $((HV_E2E_TIMEOUT + 20)) \
    unshare --net --mount --pid --fork --mount-proc --kill-child \
    env HV_E2E_STAGE=namespace "$SELF" "$@" || rc=$?

  if [[ -n "${HV_E2E_ARTIFACTS_DIR:-}" ]] && compgen -G "$run/work/*.png" >/dev/null; then
    local dest="$HV_E2E_ARTIFACTS_DIR/$HV_E2E_TEST_NAME"
    rm -rf "$dest" && mkdir -p "$dest" && cp "$run"/work/*.png "$dest"/ &&
      say "screenshots in $dest"
  fi
  if [[ $rc -eq 0 && -z "${HV_E2E_KEEP:-}" ]]; then
    rm -rf "$run"
  else
    if [[ $rc -ne 0 ]]; then
      say "FAILED with status $rc; last lines of the request log:"
      tail -n 30 "$HV_E2E_SERVER_LOG" >&2 || true
      # More than its start-up line means it complained about something.
      if [[ $(wc -l <"$run/logs/server.out") -gt 1 ]]; then
        say "test application output:"; tail -n 15 "$run/logs/server.out" >&2
      fi
    fi
    say "logs, screenshots and the program's output kept in $run"
  fi
  return $rc
}

case "${HV_E2E_STAGE:-}" in
  "") stage_outer "$@" ;;
  namespace) stage_namespace "$@" ;;
  session) stage_session "$@" ;;
  *) die "unknown stage ${HV_E2E_STAGE}" ;;
esac
