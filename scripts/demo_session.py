#!/usr/bin/env python3
"""A look at the shell on the bundled test application: starts the production binary in
the end-to-end harness (its own display, network and session bus), waits until the
projects page is drawn on the screen (not only loaded: the load event comes before the
first paint), saves a screenshot, then keeps the shell running until it is closed or the
time runs out, and copies the screenshot to HV_DEMO_OUT."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))

from e2e_util import (WORK_DIR, Shell, TestFailure, log, main, run, screenshot,  # noqa: E402
                      wait_for)


def window_signature(window):
    """A hash of the window's pixels as they are on the screen now."""
    path = os.path.join(WORK_DIR, "window-now.png")
    run(["import", "-window", str(window.id), path], timeout=30)
    return run(["identify", "-format", "%#", path], timeout=30).strip()


def wait_drawn(window, timeout=30):
    """Waits until the page is drawn: its header bar's colour shows in the window, and two
    captures of the window in a row are alike (the rest of the page has been drawn too)."""
    window.wait_painted(timeout=timeout)
    previous = [None]

    def settled():
        now = window_signature(window)
        same, previous[0] = now == previous[0], now
        return same
    wait_for(settled, timeout, "the window's picture to settle", interval=0.3)


def session():
    started = time.monotonic()
    shell = Shell(name="halvora-desktop")
    window = shell.window()
    shell.wait_first_page()
    wait_drawn(window)
    shot = screenshot("halvora-desktop")
    out = os.environ.get("HV_DEMO_OUT")
    if out:
        shutil.copyfile(shot, out)
        log(f"screenshot of the running shell: {out}")
    log("the shell is running on the bundled test application; it ends when the time "
        "given by HV_E2E_TIMEOUT runs out")
    # Quit a few seconds before the harness's limit, so that the look ends cleanly.
    left = int(os.environ.get("HV_E2E_TIMEOUT", "60")) - (time.monotonic() - started) - 8
    try:
        shell.wait_exit(timeout=max(left, 1))
    except TestFailure:
        log("time is up: quitting the shell")
        shell.quit()


if __name__ == "__main__":
    main(session)
