#!/usr/bin/env python3
"""The application's Quit action, activated over the session bus as a desktop would, ends
the process with status 0."""

from e2e_util import QUIT_ACTION, Shell, activate_action, main, wait_bus_name


def test():
    shell = Shell()
    shell.window()
    shell.wait_first_page()
    wait_bus_name()
    activate_action(QUIT_ACTION)
    shell.check_exit(0, timeout=20, what="exit after Quit")


if __name__ == "__main__":
    main(test)
