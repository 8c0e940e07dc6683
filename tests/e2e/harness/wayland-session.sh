# The Wayland session of the end-to-end harness, sourced by run-e2e.sh: a headless sway
# compositor in place of Xvfb and openbox, chosen with HV_E2E_DISPLAY_SERVER=wayland.
#
# sway refuses to run as root, so it runs as an unprivileged user (WAYLAND_USER_ID, the
# `nobody` id every Debian system has: nothing is added to the machine) with a runtime
# folder of its own. The test and the program stay root and reach the compositor through
# a link to its socket in their own runtime folder. Xwayland is off and DISPLAY unset: the
# program has no X server to fall back to, and the tests check that its window is a
# Wayland (xdg-shell) one.

WAYLAND_USER_ID=${HV_E2E_WAYLAND_UID:-65534}
WAYLAND_TOOLS=(sway swaymsg wtype grim setpriv)

sway_socket_found() { compgen -G "$SWAY_RUNTIME/wayland-[0-9]" >/dev/null; }
sway_ipc_found() { compgen -G "$SWAY_RUNTIME/sway-ipc.*.sock" >/dev/null; }

# session_wayland <test arguments...>: starts sway, runs the test, returns its status.
session_wayland() {
  local run="$HV_E2E_RUN"
  SWAY_PID=""
  trap '[[ -z "$SWAY_PID" ]] || kill "$SWAY_PID" 2>/dev/null; true' EXIT

  SWAY_RUNTIME="$run/sway-runtime"
  mkdir -m 0755 "$SWAY_RUNTIME" || die "could not make sway's runtime folder"
  chown "$WAYLAND_USER_ID:$WAYLAND_USER_ID" "$SWAY_RUNTIME" || die "could not give sway its runtime folder"
  # One output the size of the X11 stage's screen; windows tile as on a real sway desktop.
  cat >"$run/sway.cfg" <<'EOF'
xwayland disable
output HEADLESS-1 mode 1600x1000 position 0 0
default_border none
focus_on_window_activation focus
EOF
  # The compositor sees only what it needs: nothing of root's home or bus.
  env -i PATH="$PATH" HOME="$SWAY_RUNTIME" XDG_RUNTIME_DIR="$SWAY_RUNTIME" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setpriv --reuid="$WAYLAND_USER_ID" --regid="$WAYLAND_USER_ID" --clear-groups \
    sway -c "$run/sway.cfg" >"$run/logs/sway.log" 2>&1 &
  SWAY_PID=$!
  wait_until "$SWAY_PID" "sway opening its Wayland socket" sway_socket_found
  wait_until "$SWAY_PID" "sway opening its IPC socket" sway_ipc_found

  local socket ipc
  socket=$(compgen -G "$SWAY_RUNTIME/wayland-[0-9]" | head -n1)
  ipc=$(compgen -G "$SWAY_RUNTIME/sway-ipc.*.sock" | head -n1)
  # The clients' runtime folder stays the run's own (the program keeps files there); the
  # socket is reached through a link of the usual name beside them.
  ln -s "$socket" "$XDG_RUNTIME_DIR/$(basename "$socket")" || die "could not link sway's socket"
  export WAYLAND_DISPLAY
  WAYLAND_DISPLAY=$(basename "$socket")
  export SWAYSOCK=$ipc HV_E2E_DISPLAY_SERVER=wayland
  unset DISPLAY HV_E2E_DISPLAY
  wait_until "$SWAY_PID" "sway answering on its IPC socket" swaymsg -t get_outputs -q

  say "Wayland display $WAYLAND_DISPLAY (sway, uid $WAYLAND_USER_ID), session bus $DBUS_SESSION_BUS_ADDRESS"
  local rc=0
  timeout --kill-after=5 "$HV_E2E_TIMEOUT" \
    env PYTHONPATH="$E2E_ROOT/lib${PYTHONPATH:+:$PYTHONPATH}" "$PY" -u "$HV_E2E_TEST" "$@" || rc=$?
  [[ $rc -eq 124 ]] && say "TIMEOUT: the test did not end within $HV_E2E_TIMEOUT s"
  return $rc
}
