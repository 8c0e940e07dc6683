#!/usr/bin/env python3
"""A look at the shell on the bundled test application: starts the production binary in
the end-to-end harness (its own display, network and session bus), waits for the
projects page, saves a screenshot, then keeps the shell running until it is closed or the
time runs out, and copies the screenshot to HV_DEMO_OUT."""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "tests"))

from e2e_util import Shell, log, main, screenshot  # noqa: E402


def session():
    shell = Shell(name="halvora-desktop")
    shell.window()
    shell.wait_first_page()
    shot = screenshot("halvora-desktop")
    out = os.environ.get("HV_DEMO_OUT")
    if out:
        shutil.copyfile(shot, out)
        log(f"screenshot of the running shell: {out}")
    log("the shell is running on the bundled test application; it ends when the time "
        "given by HV_E2E_TIMEOUT runs out")
    shell.wait_exit(timeout=int(os.environ.get("HV_E2E_TIMEOUT", "60")) + 3600)


if __name__ == "__main__":
    main(session)
