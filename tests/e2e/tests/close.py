#!/usr/bin/env python3
"""Closing the only window (the window manager's close request, as its close button sends
it) ends the process with status 0. Alt+F4 is pressed in graceful_close, after typing."""

from e2e_util import WINDOW_TITLE, Shell, check_closed, main, wait_no_window


def test():
    shell = Shell()
    window = shell.window()
    shell.wait_first_page()
    window.request_close()
    check_closed(shell, window, "exit after its window was closed")
    wait_no_window(f"^{WINDOW_TITLE}$", timeout=5)


if __name__ == "__main__":
    main(test)
