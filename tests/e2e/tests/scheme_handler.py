#!/usr/bin/env python3
"""The installed program as the desktop's handler of halvora: addresses. The program given
to the harness is an installed one (<prefix>/bin/halvora-desktop, see
tests/packaging/run-installed-e2e.sh); its share/ goes on XDG_DATA_DIRS and its bin/ on PATH,
the desktop database is refreshed and the entry made the default for the scheme, as a
package installation does. Then, through `gio open` and again through `xdg-open`: a first
address starts the program, which shows that page; a second one moves the running window,
and no second window or process stays."""

import os
import subprocess

from e2e_util import (APP_ID, BINARY, QUIT_ACTION, WINDOW_TITLE, activate_action, check,
                      check_equal, find_windows, log, main, server, start_helper, wait_for)

PREFIX = os.path.dirname(os.path.dirname(BINARY))
DESKTOP_FILE = f"{APP_ID}.desktop"


def desktop_env():
    env = dict(os.environ)
    env["XDG_DATA_DIRS"] = os.path.join(PREFIX, "share") + ":/usr/local/share:/usr/share"
    env["PATH"] = os.path.join(PREFIX, "bin") + ":" + env.get("PATH", "")
    return env


def programs():
    """Live processes running the installed program (zombies count as ended)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != BINARY:
                continue
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z":
            found.append(int(entry))
    return found


def run_in(env, args):
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=30)
    check_equal(done.returncode, 0, f"status of {' '.join(args)} ({done.stderr.strip()})")
    return done.stdout


def register_handler(env):
    """What installing the package amounts to for this user: the desktop database of the
    prefix refreshed, and its entry the default handler of the scheme."""
    run_in(env, ["update-desktop-database", os.path.join(PREFIX, "share", "applications")])
    run_in(env, ["xdg-mime", "default", DESKTOP_FILE, "x-scheme-handler/halvora"])
    check_equal(run_in(env, ["xdg-mime", "query", "default", "x-scheme-handler/halvora"]).strip(),
                DESKTOP_FILE, "xdg-mime's handler of halvora:")
    # GIO finds the entry on XDG_DATA_DIRS and agrees.
    info = run_in(env, ["gio", "mime", "x-scheme-handler/halvora"])
    check(DESKTOP_FILE in info, f"gio does not know the handler: {info!r}")


def opener_round(opener, first, first_target, second, second_target, env):
    """`opener first` starts the program on first_target; `opener second` then moves its
    one window to second_target; Quit ends it."""
    log(f"{opener[0]}: {first}")
    since = server.mark()
    # xdg-open runs the handler in the foreground (it returns when the program ends); gio
    # open returns at once. Either way the call runs in the background here.
    starter = start_helper([*opener, first], env=env)
    request = server.wait(path=first_target.split("?")[0], since=since, timeout=40)
    check_equal(request.target, first_target, f"page shown after {opener[0]} {first}")
    pid = wait_for(lambda: programs(), 20, "the installed program running")[0]
    wait_for(lambda: find_windows(f"^{WINDOW_TITLE}$"), 20, "its window")

    log(f"{opener[0]}: {second}")
    since = server.mark()
    later = subprocess.run([*opener, second], env=env, capture_output=True, text=True,
                           timeout=30)
    check_equal(later.returncode, 0, f"status of {opener[0]} {second} ({later.stderr.strip()})")
    request = server.wait(path=second_target, since=since, timeout=20)
    check_equal(request.target, second_target, f"page shown after {opener[0]} {second}")
    # The later launch handed the address over and ended: one program, one window.
    wait_for(lambda: programs() == [pid], 15, "only the first program running")
    check_equal(len(find_windows(f"^{WINDOW_TITLE}$")), 1, "windows")

    activate_action(QUIT_ACTION)
    wait_for(lambda: not programs(), 20, "the program to end after Quit")
    if opener[0] == "xdg-open":
        # The first xdg-open waited for the program and reports its end.
        check_equal(starter.wait(10), 0, "status of the first xdg-open")


def test():
    env = desktop_env()
    register_handler(env)
    opener_round(["gio", "open"], "halvora://projeler/ornek?x=1", "/projeler/ornek?x=1",
                 "halvora://Projeler", "/Projeler", env)
    opener_round(["xdg-open"], "halvora://projeler/ornek?x=2", "/projeler/ornek?x=2",
                 "halvora://Projeler/xdg", "/Projeler/xdg", env)


if __name__ == "__main__":
    main(test)
