#!/usr/bin/env python3
"""Minimum size: the main window asks for at least 1024 by 700 and cannot be made smaller,
while a size above the minimum is taken as asked.

X11 only: it reads the size hints the window manager gets (WM_NORMAL_HINTS) and resizes
through it; on Wayland the compositor decides sizes (sway tiles the window)."""

from e2e_util import MIN_INNER_SIZE, Shell, TestFailure, check, log, main, wait_for


def at_least_minimum(size):
    return size[0] >= MIN_INNER_SIZE[0] and size[1] >= MIN_INNER_SIZE[1]


def test():
    shell = Shell()
    window = shell.window()

    # The toolkit writes the size hints with the window's first layout, which can come a
    # moment after the window is mapped: the first hint written is the one checked.
    try:
        hint = wait_for(window.min_size_hint, 10, "a minimum size in WM_NORMAL_HINTS")
    except TestFailure:
        hint = None
    log(f"minimum size asked of the window manager: {hint}")
    check(hint is not None and at_least_minimum(hint),
          f"the window asks for no minimum size of at least {MIN_INNER_SIZE}: {hint}")

    # Above the minimum, the size is taken as asked: resizing works at all.
    allowed = (MIN_INNER_SIZE[0] + 76, MIN_INNER_SIZE[1] + 60)
    window.resize_inner(*allowed)
    wait_for(lambda: window.inner_size() == allowed, 10, f"the window to take {allowed}")

    # Below the minimum, it stops at the minimum: the first size it takes is checked.
    window.resize_inner(600, 400)
    size = wait_for(lambda: (s := window.inner_size()) != allowed and s, 10,
                    "the window to react to a resize to 600x400")
    log(f"asked for 600x400, got {size}")
    check(at_least_minimum(size), f"the window became {size}, below {MIN_INNER_SIZE}")


if __name__ == "__main__":
    main(test)
