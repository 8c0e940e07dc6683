"""The moment a window appears, to the millisecond.

`xdotool search` starts a process per look (about 20 ms here), so a loop of them sees a new
window 10 to 40 ms late and measures the tool as much as the program. This probe keeps one
connection to the X server (libX11 through ctypes, nothing to install) and looks every
2 ms: a window counts as on the screen once it is viewable, as for `xdotool --onlyvisible`.
"""

import ctypes
import ctypes.util
import os
import re
import time

_IS_VIEWABLE = 2


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class X11Probe:
    def __init__(self, display=None):
        lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_char_p)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(_WindowAttributes)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window can go between two requests about it: its errors are expected, not fatal.
        self._on_error = _ERROR_HANDLER(lambda display, event: 0)
        lib.XSetErrorHandler(self._on_error)
        name = (display or os.environ.get("DISPLAY", "")).encode()
        self._display = lib.XOpenDisplay(name)
        if not self._display:
            raise RuntimeError(f"cannot open X display {name!r}")
        self._lib = lib
        self._root = lib.XDefaultRootWindow(self._display)

    def close(self):
        if self._display:
            self._lib.XCloseDisplay(self._display)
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
        attributes = _WindowAttributes()
        return (self._lib.XGetWindowAttributes(self._display, window,
                                               ctypes.byref(attributes))
                and attributes.map_state == _IS_VIEWABLE)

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
