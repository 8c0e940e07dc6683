"""The moment a window appears, to the millisecond.

`xdotool search` starts a process per look (about 20 ms here), so a loop of them sees a new
window 10 to 40 ms late and measures the tool as much as the program. This probe keeps one
connection to the X server (libX11 through ctypes, x11_lib, nothing to install) and looks every
2 ms: a window counts as on the screen once it is viewable, as for `xdotool --onlyvisible`.
"""

import ctypes
import os
import re
import time

from x11_lib import ERROR_HANDLER, IS_VIEWABLE, Connection, WindowAttributes


class X11Probe:
    def __init__(self, display=None):
        # A window can go between two requests about it: its errors are expected, not fatal.
        self._on_error = ERROR_HANDLER(lambda display, event: 0)
        self._connection = Connection(display or os.environ.get("DISPLAY", ""))
        self._connection.lib.XSetErrorHandler(self._on_error)
        self._lib = self._connection.lib
        self._display, self._root = self._connection.display, self._connection.root

    def close(self):
        self._connection.close()
        self._display = None

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._lib.XQueryTree(self._display, window, ctypes.byref(root),
                                    ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self._lib.XFree(children)
        return found

    def _name(self, window):
        text = ctypes.c_char_p()
        if not self._lib.XFetchName(self._display, window, ctypes.byref(text)) or not text:
            return None
        name = text.value.decode("utf-8", "replace")
        self._lib.XFree(text)
        return name

    def _viewable(self, window):
        attributes = WindowAttributes()
        return (self._lib.XGetWindowAttributes(self._display, window,
                                               ctypes.byref(attributes))
                and attributes.map_state == IS_VIEWABLE)

    def viewable_windows(self, name_regex):
        """Viewable top-level windows (the window manager's frames' clients included) whose
        name matches."""
        pattern = re.compile(name_regex)
        found = []
        for top in self._children(self._root):
            for window in [top] + self._children(top):
                name = self._name(window)
                if name is not None and pattern.search(name) and self._viewable(window):
                    found.append(window)
        return found

    def wait_viewable(self, name_regex, timeout):
        """The wall-clock time at which a window named so was first seen viewable, looking
        every 2 ms; None when none was within `timeout` seconds."""
        end = time.time() + timeout
        while time.time() < end:
            if self.viewable_windows(name_regex):
                return time.time()
            time.sleep(0.002)
        return None
