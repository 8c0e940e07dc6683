"""Typing as a user does and watching the screen as a user does, from outside the program.

Keys and clicks go through the X server's XTest extension, exactly as a keyboard's would;
what the program drew is read back from the X server (XGetImage on the root window), so a
latency measured here runs from the key's arrival at the X server to the moment the glyph
is on the screen, whatever the program does in between. libX11 and libXtst through ctypes
(tests/e2e/lib/x11_lib.py): nothing to install beyond what the end-to-end tests need.

X11 only: Wayland has no XTest; keys go in through wtype (a process and a keymap per call)
and pictures come from the compositor's screen copy, neither exact to the millisecond, so
the latency figure stays an X11 one.
"""

import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e",
                                "lib"))

from x11_lib import ALL_PLANES, Z_PIXMAP, Connection, xtst  # noqa: E402


class ScreenTyper:
    def __init__(self, display):
        self._connection = Connection(display)
        self._x11, self._xtst = self._connection.lib, xtst()
        self._display, self._root = self._connection.display, self._connection.root

    def close(self):
        self._connection.close()
        self._display = None

    def grab(self, x, y, width, height):
        """The screen's pixels in the rectangle, as bytes (4 per pixel: blue, green, red, x),
        row after row."""
        image = self._x11.XGetImage(self._display, self._root, x, y, width, height,
                                    ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError(f"XGetImage failed for {width}x{height}+{x}+{y}")
        try:
            return ctypes.string_at(image.contents.data,
                                    image.contents.bytes_per_line * height), \
                image.contents.bytes_per_line
        finally:
            self._x11.XDestroyImage(image)

    def find_colour(self, rgb, width, height):
        """The top left screen point of the first pixel of that colour (whose right
        neighbour has it too), or None."""
        data, stride = self.grab(0, 0, width, height)
        needle = bytes((rgb[2], rgb[1], rgb[0]))
        at = data.find(needle)
        while at >= 0:
            if at % 4 == 0 and data[at + 4:at + 7] == needle:
                return (at % stride) // 4, at // stride
            at = data.find(needle, at + 1)
        return None

    def keycode(self, name):
        keysym = self._x11.XStringToKeysym(name.encode())
        code = self._x11.XKeysymToKeycode(self._display, keysym)
        if not code:
            raise RuntimeError(f"no key for {name!r} on this display")
        return code

    def press(self, code):
        """Presses and releases the key, as a typist does, and sends both at once."""
        self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x11.XFlush(self._display)

    def click(self, x, y):
        self._xtst.XTestFakeMotionEvent(self._display, -1, x, y, 0)
        self._xtst.XTestFakeButtonEvent(self._display, 1, 1, 0)
        self._xtst.XTestFakeButtonEvent(self._display, 1, 0, 0)
        self._x11.XSync(self._display, 0)

    def move_pointer(self, x, y):
        self._xtst.XTestFakeMotionEvent(self._display, -1, x, y, 0)
        self._x11.XSync(self._display, 0)

    def wait_change(self, region, before, timeout, interval=0.0005, want_equal=False):
        """Seconds (monotonic clock) at which the region's pixels first differ from `before`
        (or, with want_equal, equal it again), looking every `interval`; None after
        `timeout` seconds."""
        end = time.monotonic() + timeout
        while True:
            now = time.monotonic()
            pixels = self.grab(*region)[0]
            if (pixels == before) == want_equal:
                return now
            if now > end:
                return None
            time.sleep(interval)
