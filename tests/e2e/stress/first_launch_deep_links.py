#!/usr/bin/env python3
"""Stress run, not part of the suite: many first launches, each with a deep link, counting
the windows left blank.

Run inside the end-to-end harness, e.g.
    HV_E2E_TIMEOUT=7200 HV_STRESS_LAUNCHES=2000 HV_STRESS_LOAD=2 \
        tests/e2e/harness/run-e2e.sh build/default/src/entry/halvora-desktop \
        tests/e2e/stress/first_launch_deep_links.py

Each launch starts the program with halvora://projeler/stres-<n> (no program running, so
it is a first launch: the window's first page, then the deep link) and waits up to 15 s for
the deep link's page to be asked for; a launch where it never is counts as blank, with the
pages that were asked for. Then the program is ended with Quit. HV_STRESS_LOAD busy
processes (default 0) keep the cores loaded meanwhile; HV_STRESS_SECONDS stops the
launches after that long. Ends with status 1 when any window
was blank; prints the count either way.
"""

import multiprocessing
import os
import time

from e2e_util import Shell, check, log, main, server

LAUNCHES = int(os.environ.get("HV_STRESS_LAUNCHES", "200"))
LOAD = int(os.environ.get("HV_STRESS_LOAD", "0"))
# Stops launching after this many seconds (0: no limit), so that a run fits the time at hand.
SECONDS = float(os.environ.get("HV_STRESS_SECONDS", "0"))
DEEP_LINK_WAIT = 15  # seconds; below the shell's own retry of a first page that never came


def spin():
    os.nice(10)
    while True:
        pass


def test():
    spinners = [multiprocessing.Process(target=spin, daemon=True) for _ in range(LOAD)]
    for p in spinners:
        p.start()
    blank = []
    started = time.time()
    done = 0
    try:
        for n in range(LAUNCHES):
            if SECONDS and time.time() - started > SECONDS:
                break
            since = server.mark()
            path = f"/projeler/stres-{n}"
            shell = Shell(args=[f"halvora:/{path}"], name=f"launch-{n % 2}")
            try:
                server.wait(path=path, since=since, timeout=DEEP_LINK_WAIT)
            except AssertionError:
                asked = [r.target for r in server.pages(since)]
                log(f"launch {n}: BLANK, pages asked for: {asked}")
                blank.append((n, asked))
            shell.quit()
            done = n + 1
            if done % 50 == 0:
                log(f"{n + 1} launches, {len(blank)} blank, {time.time() - started:.0f} s, "
                    f"load {os.getloadavg()[0]:.1f}")
    finally:
        for p in spinners:
            p.kill()
    log(f"RESULT: {done} first launches with a deep link, {len(blank)} blank windows, "
        f"{time.time() - started:.0f} s")
    check(not blank, f"blank windows: {blank}")


if __name__ == "__main__":
    main(test)
