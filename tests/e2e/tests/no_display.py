#!/usr/bin/env python3
"""A start that cannot succeed (no display to open the window on) writes a message on
standard error and ends by SIGABRT, not with an exit status."""

import signal

from e2e_util import Shell, check, main, server


def test():
    since = server.mark()
    shell = Shell(name="no-display", unset=("DISPLAY", "WAYLAND_DISPLAY"))
    shell.check_exit(-signal.SIGABRT, timeout=30, what="end without a display")
    check(shell.stderr().strip(), "nothing was written on standard error")
    check(not server.requests()[since:], "pages were requested although no window could open")


if __name__ == "__main__":
    main(test)
