"""Helpers for the end-to-end tests of the production binary.

The harness (tests/e2e/harness/run-e2e.sh) runs each test file inside its private
namespaces, with a display, a window manager, a session bus and the test application
already up, and names everything in environment variables read here. A test file is a
function given to `main`, which ends the process with 0 (pass) or 1 (fail) and cleans up
every program the test started.

Everything that waits polls with a time limit: nothing here sleeps for a fixed time and
then asserts.
"""

import os
import re
import signal
import subprocess
import sys
import time
import traceback
import urllib.parse
import urllib.request
import ssl
from dataclasses import dataclass

# ---------------------------------------------------------------------------------------
# What the production binary is expected to show the outside world: kept in one place.

APP_ID = "app.halvora.desktop"  # GtkApplication id, owned on the session bus
APP_OBJECT_PATH = "/app/halvora/desktop"  # where GtkApplication exports its actions
QUIT_ACTION = "quit"  # application action that ends the program
WINDOW_TITLE = "Halvora"  # the main window's title, never the page's
INNER_SIZE = (1280, 820)  # the main window's content size at start
MIN_INNER_SIZE = (1024, 700)  # the smallest content size it accepts
PROJECTS_PATH = "/projeler"  # the first page
PRINT_DIALOG_TITLE = "Print"  # GTK's print dialog
# The colour of the header bar of the test application's pages (its "h1" style).
PAGE_HEADER_COLOUR = "srgb(43,74,203)"

# The page bridge's title signals.
PRINT_SIGNAL = "__halvora_print__"
OPEN_SIGNAL_PREFIX = "__halvora_open__:"

# The menu: submenu labels in order, and the application actions of the custom items.
MENU_SUBMENUS = ("Halvora", "File", "Edit", "View", "Help")
ACTION_NEW_PROJECT = "file-new-project"
ACTION_OPEN_SCRIPT = "file-load-script"
ACTION_PRINT = "file-print"
ACTION_UNDO = "edit-undo"
ACTION_REDO = "edit-redo"
ACTION_RELOAD = "view-reload"
ACTION_FULLSCREEN = "view-fullscreen"
ACTION_WEBSITE = "help-website"

# Lines the program writes on standard error (one line each, followed by a detail).
UNSUPPORTED_ADDRESS = "Desteklenmeyen adres acilmadi: "  # + the scheme alone

# ---------------------------------------------------------------------------------------
# The run, as the harness describes it.


def _env(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"e2e: {name} is not set: run this test through tests/e2e/harness/run-e2e.sh")
    return value


BINARY = _env("HV_E2E_BINARY")
WORK_DIR = _env("HV_E2E_WORK_DIR")  # screenshots and the program's output
CA_BUNDLE = _env("HV_E2E_CA_BUNDLE")
APP_ORIGIN = _env("HV_E2E_APP_ORIGIN")  # "https://app.halvora.com"
APP_HOST = _env("HV_E2E_APP_HOST")
SITE_HOST = _env("HV_E2E_SITE_HOST")
YOUTUBE_HOST = _env("HV_E2E_YOUTUBE_HOST")
VIMEO_HOST = _env("HV_E2E_VIMEO_HOST")
SUPABASE_HOST = _env("HV_E2E_SUPABASE_HOST")
OUTSIDE_HOST = _env("HV_E2E_OUTSIDE_HOST")  # a host outside the in-window list
TEST_NAME = os.environ.get("HV_E2E_TEST_NAME", "test")


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise TestFailure(f"{what}: expected {expected!r}, got {actual!r}")


def log(message):
    print(f"[{TEST_NAME}] {message}", flush=True)


def wait_for(probe, timeout, what, interval=0.1):
    """Calls probe() until it returns something truthy and returns that; fails after
    `timeout` seconds with a message naming `what` and the last value seen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise TestFailure(f"timed out after {timeout} s waiting for {what} (last: {last!r})")
        time.sleep(interval)


def run(args, timeout=15, check_status=True):
    """Runs a short helper command and returns its standard output."""
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check_status and done.returncode != 0:
        raise TestFailure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


# ---------------------------------------------------------------------------------------
# The test application's request log.


@dataclass(frozen=True)
class Request:
    time: float
    host: str
    method: str
    target: str  # path with query, as requested

    @property
    def path(self):
        return urllib.parse.urlsplit(self.target).path

    @property
    def query(self):
        """The query as a dict of first values."""
        pairs = urllib.parse.parse_qsl(urllib.parse.urlsplit(self.target).query,
                                       keep_blank_values=True)
        result = {}
        for key, value in pairs:
            result.setdefault(key, value)
        return result

    def __str__(self):
        return f"{self.method} {self.host}{self.target}"


class ServerLog:
    """Every request the test application received, in order. Use `mark()` before an action
    and `since=` afterwards to look only at what the action caused."""

    def __init__(self, path):
        self.path = path

    def requests(self):
        result = []
        with open(self.path, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split(" ", 3)
                if len(parts) == 4:
                    result.append(Request(float(parts[0]), parts[1], parts[2], parts[3]))
        return result

    def mark(self):
        return len(self.requests())

    def find(self, since=0, host=None, path=None, method=None, **query):
        """Requests after index `since` matching every given field; `path` may be a string
        (exact) or a compiled regular expression; query fields must match exactly."""
        found = []
        for r in self.requests()[since:]:
            if host is not None and r.host != host:
                continue
            if method is not None and r.method != method:
                continue
            if path is not None:
                if isinstance(path, re.Pattern):
                    if not path.fullmatch(r.path):
                        continue
                elif r.path != path:
                    continue
            if query:
                q = r.query
                if any(q.get(k) != str(v) for k, v in query.items()):
                    continue
            found.append(r)
        return found

    def wait(self, timeout=20, since=0, host=APP_HOST, path=None, method="GET", **query):
        what = f"{method or 'any'} {host or '*'}{path if path is not None else ''} {query or ''}"
        return wait_for(lambda: self.find(since, host, path, method, **query), timeout,
                        f"request {what}")[0]

    def wait_report(self, timeout=20, since=0, host=APP_HOST, **fields):
        """Waits for a page's report (a GET /report whose query holds `fields`)."""
        return self.wait(timeout, since, host, "/report", "GET", **fields)

    def pages(self, since=0, host=APP_HOST):
        """Requests to `host` other than the reports pages send."""
        return [r for r in self.requests()[since:] if r.host == host and r.path != "/report"]


server = ServerLog(_env("HV_E2E_SERVER_LOG"))


class RecorderLog:
    """What the system's handlers (the recorder) were asked to open, one line per call."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read().splitlines()

    def mark(self):
        return len(self.lines())

    def wait_line(self, expected, timeout=15, since=0):
        return wait_for(lambda: expected in self.lines()[since:], timeout,
                        f"the recorder to receive {expected!r}")


recorder = RecorderLog(_env("HV_E2E_RECORDER_LOG"))


def set_start_page(path):
    """Makes the test application redirect the next GET /projeler to `path` (once), so that
    the shell, which always starts on the projects page, lands on a test page."""
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{APP_HOST}/__e2e/start?" + urllib.parse.urlencode({"path": path})
    urllib.request.urlopen(url, context=context, timeout=10).read()


# ---------------------------------------------------------------------------------------
# The production binary.

_shells = []
_helpers = []  # background helper commands, ended with the test


class Shell:
    """One run of the production binary; standard output and error go to files in the
    work folder named after `name`."""

    def __init__(self, args=(), name="shell", env=None, unset=()):
        self.name = name
        self.stdout_path = os.path.join(WORK_DIR, f"{name}.stdout")
        self.stderr_path = os.path.join(WORK_DIR, f"{name}.stderr")
        child_env = dict(os.environ)
        child_env.update(env or {})
        for key in unset:
            child_env.pop(key, None)
        self.args = [BINARY, *args]
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started = time.time()
            self.proc = subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=err, env=child_env, cwd=WORK_DIR)
        _shells.append(self)
        log(f"started {' '.join(self.args)} as pid {self.proc.pid}")

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_exit(self, timeout=20):
        """Waits for the process to end and returns its status (negative: killed by that
        signal, as subprocess reports it)."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{self.name} still running {timeout} s after it should have ended")

    def check_exit(self, expected, timeout=20, what="exit status"):
        status = self.wait_exit(timeout)
        if status != expected:
            raise TestFailure(f"{self.name} {what}: expected {describe_status(expected)}, "
                              f"got {describe_status(status)}")

    def window(self, timeout=30):
        """The main window, once it is visible."""
        def probe():
            if not self.running():
                raise TestFailure(f"{self.name} ended ({describe_status(self.proc.returncode)}) "
                                  "before its window appeared")
            found = find_windows(f"^{re.escape(WINDOW_TITLE)}$")
            return found[0] if found else None
        return Window(wait_for(probe, timeout, f"a visible window titled {WINDOW_TITLE!r}"))

    def wait_first_page(self, since=0, timeout=30):
        """Waits for the projects page to have loaded (its report arrives) and returns the
        seconds since the process started."""
        report = server.wait_report(timeout, since, page="projeler", event="loaded")
        return report.time - self.started

    def kill(self):
        if self.running():
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(10)

    def quit(self, timeout=20):
        """Ends the program through its Quit action and waits until it has ended, so that a
        new run can own the application's bus name. Used between the parts of a test."""
        if self.running():
            activate_action(QUIT_ACTION)
            self.check_exit(0, timeout, "exit status after Quit")

    def windows(self):
        """The visible top-level X windows that belong to this process (_NET_WM_PID)."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True, timeout=10).stdout
        return [int(w) for w in out.split()]

    def stderr_lines(self):
        return self.stderr().splitlines()

    def wait_stderr_line(self, line, timeout=15):
        """Waits until standard error holds exactly `line` as one of its lines."""
        return wait_for(lambda: line in self.stderr_lines(), timeout,
                        f"{line!r} on {self.name}'s standard error")

    def descendants(self):
        """Process ids of the program and everything it started (the web content and
        network processes, their sandbox helpers)."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                children.setdefault(ppid, []).append(int(entry))
        result, todo = [], [self.pid]
        while todo:
            pid = todo.pop()
            result.append(pid)
            todo.extend(children.get(pid, []))
        return result

    def pss_kib(self):
        """Proportional set size summed over the program and its descendants, in KiB, or
        None where the kernel does not report it."""
        total, seen = 0, False
        for pid in self.descendants():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        if line.startswith("Pss:"):
                            total += int(line.split()[1])
                            seen = True
            except OSError:
                pass
        return total if seen else None


def describe_status(status):
    if status is None:
        return "still running"
    if status < 0:
        try:
            return f"signal {signal.Signals(-status).name}"
        except ValueError:
            return f"signal {-status}"
    return f"exit status {status}"


# ---------------------------------------------------------------------------------------
# Windows, keys and the screen (xdotool, xwininfo, xprop, ImageMagick).


def find_windows(name_regex):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                         capture_output=True, text=True, timeout=10).stdout
    return [int(w) for w in out.split()]


def wait_window(name_regex, timeout=15):
    return Window(wait_for(lambda: (find_windows(name_regex) or [None])[0], timeout,
                           f"a visible window named {name_regex!r}"))


def wait_no_window(name_regex, timeout=15):
    wait_for(lambda: not find_windows(name_regex), timeout,
             f"no visible window named {name_regex!r}")


def cancel_dialog(window_id, timeout=15):
    """Presses Escape in a dialog until it has gone away. A dialog that has only just been
    mapped may not take keys yet, so a key that it missed is pressed again."""
    def gone():
        if window_id not in find_windows("."):
            return True
        try:
            run(["xdotool", "windowactivate", "--sync", str(window_id)], timeout=5,
                check_status=False)
            run(["xdotool", "key", "--clearmodifiers", "Escape"], timeout=5, check_status=False)
        except subprocess.TimeoutExpired:
            return False
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            if window_id not in find_windows("."):
                return True
            time.sleep(0.05)
        return False
    wait_for(gone, timeout, f"window {window_id} to close on Escape", interval=0)


def watch_windows(name_regex, until, timeout=20):
    """Polls the visible windows named `name_regex` until `until()` returns something truthy
    (an event that marks the end of the period watched, such as a page's later report) and
    returns the largest number of such windows seen at once during the period."""
    most = 0

    def probe():
        nonlocal most
        most = max(most, len(find_windows(name_regex)))
        return until()
    wait_for(probe, timeout, "the end of the period watched", interval=0.02)
    return most


class Window:
    def __init__(self, wid):
        self.id = wid

    def name(self):
        return run(["xdotool", "getwindowname", str(self.id)]).rstrip("\n")

    def geometry(self):
        """(width, height) of the X window as xwininfo reports it."""
        out = run(["xwininfo", "-id", str(self.id)])
        width = int(re.search(r"^\s*Width:\s*(\d+)", out, re.M).group(1))
        height = int(re.search(r"^\s*Height:\s*(\d+)", out, re.M).group(1))
        return width, height

    def prop(self, name):
        return run(["xprop", "-id", str(self.id), name], check_status=False)

    def frame_extents(self):
        """(left, right, top, bottom) the toolkit draws around the content itself (shadows
        of client-side decorations), zero when the window manager decorates."""
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", self.prop("_GTK_FRAME_EXTENTS"))
        return tuple(int(g) for g in m.groups()) if m else (0, 0, 0, 0)

    def inner_size(self):
        width, height = self.geometry()
        left, right, top, bottom = self.frame_extents()
        return width - left - right, height - top - bottom

    def min_size_hint(self):
        """The minimum size the window asks the window manager for (WM_NORMAL_HINTS), as
        an inner size, or None."""
        m = re.search(r"minimum size:\s*(\d+) by (\d+)", self.prop("WM_NORMAL_HINTS"))
        if not m:
            return None
        left, right, top, bottom = self.frame_extents()
        return int(m.group(1)) - left - right, int(m.group(2)) - top - bottom

    def resize_inner(self, width, height):
        left, right, top, bottom = self.frame_extents()
        run(["xdotool", "windowsize", str(self.id), str(width + left + right),
             str(height + top + bottom)])

    def column(self, x=10, height=300):
        """The colours ("srgb(r,g,b)") of the window's pixels at `x`, from the top down."""
        out = run(["import", "-window", str(self.id), "-crop", f"1x{height}+{x}+0", "txt:-"],
                  timeout=30)
        colours = {}
        for m in re.finditer(r"^\d+,(\d+):.*?(srgb\(\d+,\d+,\d+\))", out, re.M):
            colours[int(m.group(1))] = m.group(2)
        return [colours.get(y) for y in range(height)]

    def pixels(self, x, y, width=1, height=1):
        """The (r, g, b) of a rectangle of the window's pixels, row by row (named colours such
        as "black" included)."""
        out = run(["import", "-window", str(self.id), "-crop", f"{width}x{height}+{x}+{y}",
                   "txt:-"], timeout=30)
        return [tuple(int(v) for v in m.groups())
                for m in re.finditer(r"^\d+,\d+:\s*\((\d+),(\d+),(\d+)", out, re.M)]

    def shows_colour(self, colour, x=10, height=300):
        return colour in self.column(x, height)

    def wait_painted(self, colour=PAGE_HEADER_COLOUR, timeout=20):
        """Waits until the page's header bar (or the top border of its block 0) is on the
        screen: the page has been rendered, not only loaded."""
        wait_for(lambda: self.shows_colour(colour), timeout,
                 f"the page's header colour {colour} in the window", interval=0.2)

    def page_top(self, colour=PAGE_HEADER_COLOUR):
        """The window y of the page's top edge (below the menu bar), found as the first row
        of the page's header bar or of block 0's border, once painted."""
        found = wait_for(lambda: next(((y,) for y, c in enumerate(self.column()) if c == colour),
                                      None), 20, "the page's top edge", interval=0.2)
        return found[0]

    def click_page(self, x, y):
        """Clicks at (x, y) of the page, whatever is above the page in the window."""
        self.click(x, self.page_top() + y)

    def transient_for(self):
        """The window id named in WM_TRANSIENT_FOR, or None."""
        m = re.search(r"window id # (0x[0-9a-fA-F]+)", self.prop("WM_TRANSIENT_FOR"))
        return int(m.group(1), 16) if m else None

    def net_wm_state(self):
        """The atoms of _NET_WM_STATE, as a set of names."""
        out = self.prop("_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def is_fullscreen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.net_wm_state()

    def wait_fullscreen(self, expected, timeout=10):
        wait_for(lambda: self.is_fullscreen() == expected, timeout,
                 f"_NET_WM_STATE_FULLSCREEN {'set' if expected else 'cleared'} on the window")

    def ask_window_manager_fullscreen(self, on):
        """Asks the window manager to put the window into full screen (or out of it) with the
        standard _NET_WM_STATE client message, as a window manager's own control would; the
        program is not involved in the request."""
        send_net_wm_state(self.id, 1 if on else 0, "_NET_WM_STATE_FULLSCREEN")

    def focus(self):
        run(["xdotool", "windowactivate", "--sync", str(self.id)])
        run(["xdotool", "windowfocus", "--sync", str(self.id)])

    def key(self, *keys):
        """Presses keys (xdotool names, e.g. "ctrl+p") in the focused window, as a user."""
        self.focus()
        run(["xdotool", "key", "--clearmodifiers", *keys])

    # Typing into the page. The web view hands key presses to the page through a queue of
    # their own, one at a time, each once the page has taken the one before; clicks, the
    # menu's editing commands and focus changes do not wait in that queue. A click sent
    # while typed keys are still queued can land first, and the rest of the text then goes
    # to wherever the click put the focus. So every key meant for the page is followed by a
    # wait for the page to say it has read it, before anything else is sent.

    def type_text(self, text, read_by, delay_ms=25, timeout=20):
        """Types `text` with real key presses into the page's focused field and returns once
        the page has read every key: `read_by` holds the fields of the page's report that says
        so (e.g. page=..., event="input", value=<the field's whole text afterwards>)."""
        return self._keys_read(["type", "--delay", str(delay_ms), text], read_by, timeout)

    def press_in_page(self, *keys, read_by, timeout=20):
        """Presses keys (xdotool names) meant for the page, then waits for the page's report
        `read_by` as `type_text` does."""
        return self._keys_read(["key", "--clearmodifiers", *keys], read_by, timeout)

    def _keys_read(self, xdotool_args, read_by, timeout):
        since = server.mark()
        self.focus()
        # A line of text takes delay × length to send; the page's wait comes on top.
        run(["xdotool", *xdotool_args], timeout=60)
        return server.wait_report(timeout=timeout, since=since, **read_by)

    def click(self, x, y, button=1):
        """Clicks at (x, y) relative to the window's top-left corner."""
        self.focus()
        run(["xdotool", "mousemove", "--window", str(self.id), str(x), str(y),
             "click", str(button)])

    def close(self):
        """Closes the window as a user does: Alt+F4, which the window manager turns into a
        polite close request."""
        self.key("alt+F4")

    def request_close(self):
        """Closes the window through the window manager's own close request, as its title
        bar's close button or a taskbar's Close does: the same polite request Alt+F4 turns
        into, without the window manager's key binding in between (which, pressed the moment
        the first page has loaded, now and then does nothing)."""
        send_close_request(self.id)


def send_net_wm_state(window_id, action, state_atom):
    """Sends the EWMH _NET_WM_STATE client message (action 0 remove, 1 add, 2 toggle) for
    `window_id` to the root window."""
    # Source 2: a pager, i.e. the user's own desktop tools.
    send_to_window_manager(window_id, "_NET_WM_STATE",
                           lambda atom: [action, atom(state_atom), 0, 2])


def send_close_request(window_id):
    """Asks the window manager to close `window_id` (EWMH _NET_CLOSE_WINDOW, as a taskbar's
    Close does); it sends the window the same close request as for Alt+F4."""
    send_to_window_manager(window_id, "_NET_CLOSE_WINDOW", lambda atom: [0, 2])


def send_to_window_manager(window_id, message_type, data_of):
    """Sends an EWMH client message about `window_id` to the root window, through libX11 (no
    X library for Python needed); `data_of(atom)` gives its data, `atom` interning names."""
    import ctypes
    import ctypes.util

    class XClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]

    name = ctypes.util.find_library("X11") or "libX11.so.6"
    x11 = ctypes.CDLL(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    check(display, "could not open the X display to ask the window manager")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.send_event = 1
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(display, message_type.encode(), 0)
        event.xclient.format = 32
        for n, value in enumerate(data_of(lambda atom: x11.XInternAtom(display, atom.encode(), 0))):
            event.xclient.data[n] = value
        mask = (1 << 19) | (1 << 20)  # SubstructureNotifyMask | SubstructureRedirectMask
        check(x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, mask,
                             ctypes.byref(event)), "XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def check_closed(shell, window, what):
    """Checks that the program ended with status 0 after its window was closed. When it did
    not, the failure also says what the window manager held active and focused, and whether
    a close request of the window manager's own (_NET_CLOSE_WINDOW) ends the program then:
    a close lost before the program, or one the program does not act on."""
    try:
        shell.check_exit(0, timeout=20, what=what)
    except TestFailure as failure:
        active = run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check_status=False).strip()
        focus = run(["xdotool", "getwindowfocus"], check_status=False).strip()
        send_close_request(window.id)
        try:
            after = f"ended it ({describe_status(shell.wait_exit(10))})"
        except TestFailure:
            after = "did not end it either"
        raise TestFailure(f"{failure}; window {window.id} still there: {active}, input focus "
                          f"{focus}; the window manager's close request then {after}") from None


def screenshot(name):
    """Saves the whole screen as <work>/<name>.png and returns the path."""
    path = os.path.join(WORK_DIR, f"{name}.png")
    if os.environ.get("HV_E2E_DISPLAY_SERVER") == "wayland":
        run(["grim", path], timeout=30)  # no X server: the compositor's own picture
    else:
        run(["import", "-window", "root", path], timeout=30)
    log(f"screenshot {path}")
    return path


def wait_dialog(main_window):
    """A visible window other than `main_window` (the save dialog has the program's name as
    its title, so it is told apart by its id)."""
    def probe():
        others = [w for w in find_windows(".") if w != main_window.id]
        return others[0] if others else None
    return wait_for(probe, 20, "the save dialog")


def answer_dialog(dialog, keys, done, what):
    """Sends `keys` to the dialog until `done()` holds: a dialog that has only just mapped
    may not take the first keys yet. They are sent again only while the dialog is still
    there: on a loaded machine a dialog may act on them after the wait for their effect has
    run out, and go; its keys must not then go to the window below it (nor a focus request
    to a window that is gone)."""
    def gone():
        return dialog not in visible_windows()

    def focused():
        """Focuses the dialog; False when it has gone, before or during the request."""
        if gone():
            return False
        try:
            run(["xdotool", "windowfocus", "--sync", str(dialog)])
        except TestFailure:
            if gone():
                return False
            raise
        return True

    for attempt in range(4):
        if not focused():
            return wait_for(done, 15, what)
        for key in keys:
            kind, value = key
            run(["xdotool", kind, value] if kind != "type" else ["xdotool", "type", "--delay",
                                                                  "20", value])
        try:
            return wait_for(done, 10, what)
        except TestFailure:
            log(f"{what}: attempt {attempt + 1} had no effect yet, sending the keys again")
    raise TestFailure(f"{what}: the dialog never acted on the keys")


# ---------------------------------------------------------------------------------------
# The session bus.


def bus_name_owned(name=APP_ID):
    out = run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
               "--object-path", "/org/freedesktop/DBus",
               "--method", "org.freedesktop.DBus.NameHasOwner", name])
    return "true" in out


def wait_bus_name(name=APP_ID, timeout=20):
    wait_for(lambda: bus_name_owned(name), timeout, f"{name} on the session bus")


def start_helper(args, env=None):
    """Starts a helper command in the background (output discarded, error kept for the
    caller) and returns the Popen; it is ended with the test if it is still running."""
    helper = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
    _helpers.append(helper)
    return helper


def keep_helper(process):
    """Ends `process` (a helper started beside the program) when the test ends."""
    _helpers.append(process)


def activate_action(name, parameter=None):
    """Activates one of the application's exported actions over the session bus. Runs in
    the background (the call blocks while a modal dialog is up); returns the Popen."""
    params = f"[{parameter}]" if parameter is not None else "[]"
    args = ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", APP_OBJECT_PATH,
            "--method", "org.gtk.Actions.Activate", name, params, "{}"]
    log(f"activating action {name!r}")
    call = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _helpers.append(call)
    return call


# ---------------------------------------------------------------------------------------


def describe_running(shell):
    """What a program still running at a failure was doing, so that the failure says whether
    it never got what the test sent or got it and could not act: its visible windows, whether
    its main loop answers on the session bus, and its main thread's stack."""
    try:
        log(f"--- {shell.name}: visible windows {shell.windows()}")
    except Exception as e:  # noqa: BLE001 - a description, never a second failure
        log(f"--- {shell.name}: visible windows unknown ({e})")
    started = time.monotonic()
    answer = subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                             APP_OBJECT_PATH, "--timeout", "5", "--method",
                             "org.gtk.Actions.List"], capture_output=True, text=True)
    took = (time.monotonic() - started) * 1000
    log(f"--- {shell.name}: main loop " + (f"answers on the session bus ({took:.0f} ms)"
                                           if answer.returncode == 0 else
                                           f"does not answer: {answer.stderr.strip()[:200]}"))
    try:
        stack = subprocess.run(["gdb", "-p", str(shell.pid), "-batch", "-nx", "-ex", "bt 30"],
                               capture_output=True, text=True, timeout=30).stdout
        frames = [line for line in stack.splitlines() if line.startswith("#")]
        log(f"--- {shell.name}: main thread's stack:\n" + "\n".join(frames))
    except (OSError, subprocess.TimeoutExpired) as e:
        log(f"--- {shell.name}: no stack ({e})")


def main(test):
    """Runs `test()`, reports the outcome, cleans up, and ends the process: 0 on success,
    1 on failure, after saving a screenshot and printing the programs' standard error
    (the harness prints the request log and keeps the run's folder)."""
    status = 0
    try:
        test()
        log("PASS")
    except Exception as e:  # noqa: BLE001 - every failure is reported the same way
        status = 1
        if isinstance(e, TestFailure):
            log(f"FAIL: {e}")
        else:
            log("FAIL: unexpected error")
            traceback.print_exc()
        try:
            screenshot("failure")
        except Exception as shot_error:  # noqa: BLE001
            log(f"(no failure screenshot: {shot_error})")
        for shell in _shells:
            log(f"--- {shell.name} ({describe_status(shell.proc.poll())}) standard error:")
            print(shell.stderr()[-3000:], flush=True)
            if shell.running():
                describe_running(shell)
        log(f"--- recorder log: {recorder.lines()}")
    finally:
        for shell in _shells:
            shell.kill()
        for helper in _helpers:
            if helper.poll() is None:
                helper.kill()
                helper.wait(10)
    sys.stdout.flush()
    sys.exit(status)


# ---------------------------------------------------------------------------------------
# Downloads (tests/downloads_*.py).

# Lines the program writes when a download could not be put in place or shown.
DOWNLOAD_NOT_PLACED = "Indirilen dosya secilen yere tasinamadi: "
# The private folder of temporary download files: beneath the program's cache folder.
DOWNLOADS_PRIVATE_FOLDER = os.path.join(os.environ.get("XDG_CACHE_HOME", ""), "halvora-desktop",
                                        "indirmeler")


def download_bytes(size):
    """The body the test application sends for a download of `size` bytes (/api/dl/...)."""
    return bytes(i % 251 for i in range(size))


def release_download(key):
    """Lets the test application send the rest of every download asked for with hold=key."""
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{APP_HOST}/api/dl/release?" + urllib.parse.urlencode({"key": key})
    urllib.request.urlopen(url, context=context, timeout=10).read()


def mount_tmpfs(folder, size):
    """Mounts a fresh tmpfs of `size` (e.g. "64m") on `folder`: another file system than
    the rest of the run, inside the test's private mount namespace."""
    os.makedirs(folder, exist_ok=True)
    run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", folder])
    return folder


def visible_windows():
    """Every visible top-level window, titled or not (GTK's question dialogs have no
    title, so a search by name misses them; every GTK window has a class)."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "."],
                         capture_output=True, text=True, timeout=10).stdout
    return sorted(set(int(w) for w in out.split()) | set(find_windows(".")))


def save_as(main_window, path, replace=False):
    """Answers the save dialog that opens for a download with `path`; with `replace`, also
    confirms replacing the file there. Returns when no dialog is left."""
    dialog = wait_dialog(main_window)
    others = lambda: [w for w in visible_windows() if w != main_window.id]  # noqa: E731
    if replace:
        answer_dialog(dialog, [("key", "ctrl+a"), ("type", path), ("key", "Return")],
                      lambda: [w for w in others() if w != dialog], "the question to replace")
        confirm = [w for w in others() if w != dialog][0]
        answer_dialog(confirm, [("key", "Return")], lambda: not others(),
                      "the dialogs to close after replacing")
    else:
        answer_dialog(dialog, [("key", "ctrl+a"), ("type", path), ("key", "Return")],
                      lambda: not others(), "the save dialog to close")


def window_pixels(window, x, y, width, height):
    """The raw RGB bytes of a rectangle of the window (window coordinates)."""
    return subprocess.run(["import", "-window", str(window.id), "-crop",
                           f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                          capture_output=True, timeout=30, check=True).stdout


class PrivacyWatch:
    """Watches, until stopped, for temporary download files ("hv-indirme-*") that other
    users could read: a file whose folder is open to others and that is itself readable
    by others. Looks directly in the temporary directory and through the given folders;
    files there before the watch began (another run's) do not count."""

    def __init__(self, folders):
        import tempfile
        import threading
        self.folders = folders
        self.exposed = set()
        self.seen = set()
        tmp = tempfile.gettempdir()
        self.before = {os.path.join(tmp, n) for n in os.listdir(tmp)}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _check(self, folder, name):
        path = os.path.join(folder, name)
        if not name.startswith("hv-indirme-") or path in self.before:
            return
        try:
            if not os.path.isfile(path):
                return
            self.seen.add(path)
            if os.stat(folder).st_mode & 0o077 and os.stat(path).st_mode & 0o044:
                self.exposed.add(path)
        except OSError:
            pass  # gone meanwhile

    def _run(self):
        import tempfile
        while not self._stop.is_set():
            tmp = tempfile.gettempdir()
            try:
                for name in os.listdir(tmp):
                    self._check(tmp, name)
            except OSError:
                pass
            for root in self.folders:
                for folder, _, names in os.walk(root):
                    for name in names:
                        self._check(folder, name)
            self._stop.wait(0.02)

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        return sorted(self.exposed)
