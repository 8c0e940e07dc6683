"""Driving the program on a Wayland desktop: the harness's Wayland session
(HV_E2E_DISPLAY_SERVER=wayland, a headless sway). Keys go through the virtual-keyboard
protocol (wtype), pictures come from the compositor (grim), windows are the compositor's
tree (swaymsg). Nothing here speaks X11: a Wayland client has no window ids, no
_NET_WM_STATE and no XTest, so what the X11 helpers read from the X server is read from
the compositor instead.

What sway does differently from openbox, and the tests take as given: windows tile, so the
main window fills the output (its size is the compositor's choice, not the program's);
dialogs float above it; full screen is the compositor's fullscreen_mode; closing a window
is the compositor's close request (xdg_toplevel.close, what "kill" sends).
"""

import json
import os
import subprocess
import time

import e2e_util
from e2e_util import (APP_ID, WINDOW_TITLE, WORK_DIR, TestFailure, check, log, run, server,
                      wait_for)

# The page's header bar colour (its "h1" style), as 8-bit RGB.
PAGE_HEADER_RGB = (43, 74, 203)
# xdotool's modifier names, as wtype calls them.
_MODIFIERS = {"ctrl": "ctrl", "control": "ctrl", "shift": "shift", "alt": "alt",
              "super": "logo", "logo": "logo"}
# A new keymap reaches the program just before the first key; a key sent in the same
# instant can be lost. Every wtype call sends its keymap, then waits this long (ms): 120 ms
# lost a menu key now and then on a loaded machine.
_KEYMAP_SETTLE_MS = "300"
_BETWEEN_KEYS_MS = "250"


def check_wayland_session():
    """Fails unless the test runs in the harness's Wayland session with no X server in
    reach: the program cannot fall back to X11 without being noticed."""
    check(os.environ.get("HV_E2E_DISPLAY_SERVER") == "wayland",
          "run this test with HV_E2E_DISPLAY_SERVER=wayland")
    check(os.environ.get("WAYLAND_DISPLAY"), "no WAYLAND_DISPLAY in the Wayland session")
    check(not os.environ.get("DISPLAY"), "DISPLAY is set in the Wayland session")
    hold_a_keyboard()


def hold_a_keyboard():
    """Keeps a virtual keyboard in the seat for the whole test. The headless compositor has
    no keyboard of its own, and each wtype call's keyboard goes with it: the seat loses its
    keyboard between calls, the program drops its wl_keyboard, and takes a new one when the
    next call's keyboard appears. Keys sent before the program has taken it (its main loop
    busy on a loaded machine) reach nobody: a popup's Down and Enter lost, the popup still
    open. With one keyboard held throughout, the program keeps its wl_keyboard, and each
    call only brings its own keymap, which comes in order before its keys."""
    holder = subprocess.Popen(["wtype", "-s", "86400000", "-k", "F24"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    e2e_util.keep_helper(holder)

    def seat_has_keyboard():
        out = run(["swaymsg", "-t", "get_inputs", "-r"], check_status=False)
        return any(device.get("type") == "keyboard" for device in json.loads(out or "[]"))
    wait_for(seat_has_keyboard, 10, "a keyboard in the compositor's seat")


# ---------------------------------------------------------------------------------------
# Windows: the compositor's tree.


def tree():
    return json.loads(run(["swaymsg", "-t", "get_tree", "-r"]))


def views():
    """Every client window (xdg-shell or, were it on, Xwayland) the compositor manages,
    tiled and floating, as the tree's nodes."""
    found, todo = [], [tree()]
    while todo:
        node = todo.pop()
        if node.get("type") in ("con", "floating_con") and "pid" in node:
            found.append(node)
        todo.extend(node.get("nodes", []))
        todo.extend(node.get("floating_nodes", []))
    return found


class View:
    """One window of the compositor, by its container id."""

    def __init__(self, con_id):
        self.id = con_id

    def node(self):
        """The window's node as the compositor sees it now, or None once it is gone."""
        return next((v for v in views() if v["id"] == self.id), None)

    def get(self, field):
        node = self.node()
        check(node is not None, f"window {self.id} is gone")
        return node.get(field)

    def rect(self):
        """(x, y, width, height) of the window's own surface on the output."""
        node = self.node()
        check(node is not None, f"window {self.id} is gone")
        outer, inner = node["rect"], node["window_rect"]
        return (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"],
                inner["height"])

    def is_fullscreen(self):
        return self.get("fullscreen_mode") != 0

    def wait_fullscreen(self, expected, timeout=10):
        wait_for(lambda: self.is_fullscreen() == expected, timeout,
                 f"the compositor's fullscreen_mode {'set' if expected else 'cleared'}")

    def focus(self):
        run(["swaymsg", f"[con_id={self.id}]", "focus"])
        wait_for(lambda: self.get("focused"), 5, f"window {self.id} focused")

    def key(self, *combos):
        """Presses each key combination (xdotool's names, e.g. "ctrl+p", "F11") in this
        window, as a user."""
        self.focus()
        press(*combos)

    def close(self):
        """The compositor's close request, as its own close key or a title bar's button
        sends it."""
        run(["swaymsg", f"[con_id={self.id}]", "kill"])

    def pixels(self, x, y, width=1, height=1):
        """The (r, g, b) of a rectangle of the window (window coordinates), row by row, read
        from the compositor's output."""
        left, top, _, _ = self.rect()
        return grab(left + x, top + y, width, height)

    def column(self, x=10, height=300):
        return self.pixels(x, 0, 1, height)

    def page_top(self, colour=PAGE_HEADER_RGB):
        """The window y of the page's top edge (below the menu bar): the first row of the
        page's header bar, once painted."""
        found = wait_for(lambda: next(((y,) for y, c in enumerate(self.column()) if c == colour),
                                      None), 20, "the page's top edge", interval=0.2)
        return found[0]

    def wait_painted(self, colour=PAGE_HEADER_RGB, timeout=20):
        wait_for(lambda: colour in self.column(), timeout,
                 f"the page's header colour {colour} in the window", interval=0.2)

    def __repr__(self):
        node = self.node() or {}
        return (f"View({self.id}, app_id={node.get('app_id')!r}, title={node.get('name')!r}, "
                f"shell={node.get('shell')!r})")


def find_views(pid=None, title=None, exclude=()):
    return [View(v["id"]) for v in views()
            if (pid is None or v["pid"] == pid) and (title is None or v.get("name") == title)
            and v["id"] not in exclude]


def wait_view(pid=None, title=None, exclude=(), timeout=20, what=None):
    """The first window matching, once the compositor maps it."""
    return wait_for(lambda: (find_views(pid, title, exclude) or [None])[0], timeout,
                    what or f"a window (pid {pid}, title {title!r})")


def main_view(shell, timeout=30):
    """The program's main window, once mapped; checks that it is what a Wayland desktop
    needs: an xdg-shell window (not an X11 one through Xwayland) whose app id is the
    desktop entry's name, so that the desktop matches window, entry and icon."""
    def probe():
        if not shell.running():
            raise TestFailure(f"{shell.name} ended (status {shell.proc.returncode}) before "
                              "its window appeared")
        return (find_views(pid=shell.pid, title=WINDOW_TITLE) or [None])[0]
    view = wait_for(probe, timeout, f"a window titled {WINDOW_TITLE!r} of pid {shell.pid}")
    node = view.node()
    check(node["shell"] == "xdg_shell", f"the main window is a Wayland window, got {node['shell']!r}")
    check(node["app_id"] == APP_ID, f"the window's app id: expected {APP_ID!r}, "
                                    f"got {node['app_id']!r}")
    return view


# ---------------------------------------------------------------------------------------
# Keys: the virtual-keyboard protocol.


def key_args(combo):
    """wtype's arguments for one xdotool-style combination: "ctrl+shift+z" holds Control and
    Shift around z; a single character or a key name ("Return", "F11") alone."""
    parts = combo.split("+") if len(combo) > 1 else [combo]
    *mods, key = parts
    args = []
    for mod in mods:
        check(mod.lower() in _MODIFIERS, f"unknown modifier {mod!r} in {combo!r}")
        args += ["-M", _MODIFIERS[mod.lower()]]
    args += ["-k", key]
    for mod in reversed(mods):
        args += ["-m", _MODIFIERS[mod.lower()]]
    return args


def press(*combos):
    """Presses the key combinations, in order, in the focused window, each a moment after
    the one before: a menu a key opens takes the next key only once it is on the screen."""
    args = ["wtype", "-s", _KEYMAP_SETTLE_MS]
    for n, combo in enumerate(combos):
        args += (["-s", _BETWEEN_KEYS_MS] if n else []) + key_args(combo)
    run(args)


def type_text(text, read_by, delay_ms=15, timeout=20):
    """Types `text` into the page's focused field, one key a character, and returns once the
    page has read every key: `read_by` holds the fields of the page's report that says so,
    as for the X11 helper `Window.type_text` (why: tests/e2e/README.md, "Typing into the page")."""
    since = server.mark()
    _send_text(text, delay_ms)
    return server.wait_report(timeout=timeout, since=since, **read_by)


def _send_text(text, delay_ms=15):
    """Types `text` into the focused window: for the toolkit's own dialogs, which read keys
    in order and need no wait; keys for the page go through `type_text`."""
    run(["wtype", "-s", _KEYMAP_SETTLE_MS, "-d", str(delay_ms), "--", text])


def answer_dialog(dialog, done, what, keys=(), text=None, then=()):
    """Focuses `dialog` and presses `keys`, types `text`, presses `then`, until `done()`
    holds: a dialog that has only just mapped may not take the first keys yet."""
    for attempt in range(4):
        if dialog.node() is None:  # closed meanwhile, by the keys of the last attempt
            return wait_for(done, 5, what)
        dialog.focus()
        if keys:
            press(*keys)
        if text is not None:
            _send_text(text)
        if then:
            press(*then)
        try:
            return wait_for(done, 5, what)
        except TestFailure:
            log(f"{what}: attempt {attempt + 1} had no effect, sending the keys again")
    raise TestFailure(f"{what}: the dialog never acted on the keys")


# ---------------------------------------------------------------------------------------
# The screen.


def grab(x, y, width, height):
    """(r, g, b) of a rectangle of the output, row by row."""
    data = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {width}x{height}", "-"],
                          capture_output=True, timeout=30, check=True).stdout
    return _ppm_pixels(data)


def _ppm_pixels(data):
    """Pixels of a binary PPM (P6, 8 bits a channel)."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    check(fields[0] == b"P6" and fields[3] == b"255", f"a P6 picture, got {fields}")
    width, height = int(fields[1]), int(fields[2])
    body = data[at + 1:at + 1 + 3 * width * height]
    return [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]


def screenshot(name):
    """Saves the whole output as <work>/<name>.png and returns the path."""
    path = os.path.join(WORK_DIR, f"{name}.png")
    run(["grim", path], timeout=30)
    log(f"screenshot {path}")
    return path


def watch_views(pid, until, timeout=15, interval=0.05):
    """The most windows of `pid` seen at once until `until()` holds: how a test checks that
    no dialog appeared meanwhile."""
    most, deadline = 0, time.monotonic() + timeout
    while not until():
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout} s watching the windows")
        try:
            most = max(most, len(find_views(pid=pid)))
        except TestFailure:
            pass  # the compositor's tree while the program ends
        time.sleep(interval)
    return most
