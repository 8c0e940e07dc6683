#!/usr/bin/env python3
"""Every way out is a graceful close. A page that saves its last edit as it goes (a beacon
from pagehide and from visibilitychange, what editors do) gets that edit to the server
however the program is ended — the window closed (Alt+F4), Quit activated as the menu's
action, Ctrl+Q, SIGTERM, SIGINT — each repeated and every run counted, and the process
exits with status 0 each time. A page that asks a beforeunload question and then loops for
ever in pagehide shows no question and is ended within the program's bound; one that only
asks the question is left as quickly as any other, its beacons sent.

Runs per way: HV_E2E_CLOSE_RUNS (default 10; SIGINT a third of it)."""

import os
import signal
import time

import e2e_util
from e2e_util import (QUIT_ACTION, Shell, TestFailure, activate_action, check, log, main,
                      server, set_start_page, wait_bus_name, watch_windows)

RUNS = int(os.environ.get("HV_E2E_CLOSE_RUNS", "10"))
# The program's bound on a close (3 s), plus room for a loaded machine.
BOUND_S = 3.0
MARGIN_S = 2.5


def running_shells():
    return [s for s in e2e_util._shells if s.running()]


def start(mode, n):
    set_start_page(f"/test/leave?mode={mode}")
    since = server.mark()
    shell = Shell(name=f"leave-{mode}-{n}")
    window = shell.window()
    server.wait_report(since=since, page="leave", event="loaded", mode=mode)
    return shell, window, since


def type_text(window, text):
    window.type_text(text, {"page": "leave", "event": "typed", "text": text}, delay_ms=15)


def way_out(way, shell, window):
    if way == "close":
        window.close()
    elif way == "menu":
        wait_bus_name()
        activate_action(QUIT_ACTION)
    elif way == "ctrl+q":
        window.key("ctrl+q")
    else:
        shell.proc.send_signal(signal.SIGTERM if way == "sigterm" else signal.SIGINT)


def one_run(way, n, mode="normal"):
    shell, window, since = start(mode, n)
    text = f"son-{way.replace('+', '')}-{n}"
    type_text(window, text)
    asked = time.monotonic()
    way_out(way, shell, window)
    status = shell.wait_exit(timeout=BOUND_S + MARGIN_S + 10)
    took = time.monotonic() - asked
    beacons = {r.query.get("event") for r in server.find(since=since, path="/report",
                                                         method="POST", text=text)}
    check(status == 0, f"{way} run {n}: exit status {status}")
    check(beacons == {"pagehide", "visibilitychange"},
          f"{way} run {n}: beacons with {text!r} from pagehide and visibilitychange expected, "
          f"arrived: {sorted(beacons)}")
    return took


def asking_page(slowest_plain_close):
    """beforeunload asks (after the user typed: a question the web view would show): the
    close goes on without it, and the beacons leave as from any page. A close that waited
    for an answer would end at the bound (3 s) or later; one that did not ends as fast as
    the plain pages' closes of this run, which on a loaded machine may take longer than
    the bound themselves."""
    took = one_run("close", 0, mode="ask")
    limit = max(BOUND_S, slowest_plain_close + 1.0)
    log(f"page asking a beforeunload question: both beacons, exit 0, {took:.2f} s "
        f"(limit {limit:.2f} s)")
    check(took < limit, f"page asking a beforeunload question: ended after {took:.2f} s")


def busy_page():
    """beforeunload asks, pagehide never returns: no question shown, ended within the bound."""
    shell, window, _ = start("busy", 0)
    type_text(window, "mesgul")  # a user's gesture: the question may be asked
    asked = time.monotonic()
    window.close()
    windows = watch_windows(".", lambda: not shell.running(), timeout=BOUND_S + MARGIN_S + 10)
    took = time.monotonic() - asked
    status = shell.wait_exit(timeout=5)
    log(f"busy page: ended {took:.2f} s after the close, status {status}")
    check(status == 0, f"busy page: exit status {status}")
    check(took <= BOUND_S + MARGIN_S, f"busy page: ended {took:.2f} s after the close, bound "
                                      f"{BOUND_S} s")
    check(windows <= 1, f"busy page: {windows} windows at once while closing (a question?)")


def test():
    failures = []
    every_time = []
    ways = [("close", RUNS), ("menu", RUNS), ("ctrl+q", RUNS), ("sigterm", RUNS),
            ("sigint", max(1, RUNS // 3))]
    for way, runs in ways:
        times = []
        for n in range(1, runs + 1):
            try:
                times.append(one_run(way, n))
            except TestFailure as e:
                failures.append(str(e))
                log(f"FAILED: {e}")
                for shell in running_shells():
                    shell.kill()
        log(f"{way}: both beacons and exit 0 in {len(times)} of {runs} runs; exit "
            f"{min(times or [0]):.2f}-{max(times or [0]):.2f} s after the request")
        every_time += times
    asking_page(max(every_time, default=0.0))
    busy_page()
    if failures:
        raise TestFailure(f"{len(failures)} runs failed: " + "; ".join(failures))


if __name__ == "__main__":
    main(test)
