#!/usr/bin/env python3
"""Typing into the page and every way out, on a Wayland desktop (headless sway).

A page that saves its last edit as it goes (beacons from pagehide and visibilitychange) is
given text typed with real keys, Turkish letters included (the page reads each edit from its
input event); then the program is ended one way each run — the compositor's close request,
Quit chosen from the menu with the keyboard, Ctrl+Q, Ctrl+W (Close Window), SIGTERM,
SIGINT. Each time both beacons carry the typed text and the exit status is 0.
"""

import signal
import time

import e2e_util
from e2e_util import Shell, TestFailure, check, log, main, server, set_start_page
from wayland_util import check_wayland_session, main_view, type_text

# The program's bound on a close (3 s), plus room for a loaded machine.
BOUND_S = 3.0
MARGIN_S = 2.5
# Quit from the keyboard: F10 opens the first menu with About focused; Quit is its third.
MENU_QUIT = ("F10", "Down", "Down", "Return")


def start(n):
    set_start_page("/test/leave?mode=normal")
    since = server.mark()
    shell = Shell(name=f"leave-{n}")
    view = main_view(shell)
    server.wait_report(since=since, page="leave", event="loaded", mode="normal")
    return shell, view, since


def typed(view, text, since):
    """Types `text` into the page's focused text area and waits until the page has read
    all of it."""
    view.focus()
    type_text(text, {"page": "leave", "event": "typed", "text": text})


def way_out(way, shell, view):
    if way == "close":
        view.close()
    elif way == "menu":
        view.key(*MENU_QUIT)
    elif way in ("ctrl+q", "ctrl+w"):
        view.key(way)
    else:
        shell.proc.send_signal(signal.SIGTERM if way == "sigterm" else signal.SIGINT)


def one_run(n, way, text):
    shell, view, since = start(n)
    typed(view, text, since)
    asked = time.monotonic()
    way_out(way, shell, view)
    status = shell.wait_exit(timeout=BOUND_S + MARGIN_S + 10)
    took = time.monotonic() - asked
    beacons = {r.query.get("event") for r in server.find(since=since, path="/report",
                                                         method="POST", text=text)}
    check(status == 0, f"{way}: exit status {status}")
    check(beacons == {"pagehide", "visibilitychange"},
          f"{way}: beacons with {text!r} from pagehide and visibilitychange expected, "
          f"arrived: {sorted(beacons)}")
    check(took <= BOUND_S + MARGIN_S, f"{way}: ended {took:.2f} s after the request")
    log(f"{way}: both beacons with {text!r}, exit 0, {took:.2f} s")


def test():
    check_wayland_session()
    ways = [("close", "kapat"), ("menu", "menüden çık"), ("ctrl+q", "Çıkış ığüşöç"),
            ("ctrl+w", "pencere İĞÜŞÖ"), ("sigterm", "sonlandır"), ("sigint", "kesildi")]
    failures = []
    for n, (way, text) in enumerate(ways):
        try:
            one_run(n, way, text)
        except TestFailure as e:
            failures.append(str(e))
            log(f"FAILED: {e}")
            for shell in e2e_util._shells:
                shell.kill()
    if failures:
        raise TestFailure(f"{len(failures)} ways out failed: " + "; ".join(failures))


if __name__ == "__main__":
    main(test)
