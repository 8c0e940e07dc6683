#!/usr/bin/env python3
"""Start-up: the main window appears titled "Halvora" at its inner size of 1280 by 820, the
first page the test application serves is the projects page (not the root), and the
window's title stays the product's name after the page has set its own, and nothing on
standard error warns of a fault, also on a desktop whose language has a translation of the
toolkit's messages (Turkish). On a machine without a GPU (as here) the program's own process
draws without GL and never loads a GL driver; only the web process sets one up where
WebKit requires it (WebKitGTK 2.50; 2.54 sets up none), and no process is left with the
setting that kept the driver out. The page's first
frame is on the screen before the spelling dictionaries are loaded (which holds the main
thread for ~0.4 s)."""

import glob
import os
import re

from e2e_util import (APP_HOST, INNER_SIZE, PAGE_HEADER_COLOUR, PROJECTS_PATH, WINDOW_TITLE,
                      Shell, check, check_equal, log, main, run, screenshot, server, wait_for)


def test():
    shell = Shell()
    window = shell.window()
    check_drawn_before_dictionaries(shell, window)
    check_equal(window.inner_size(), INNER_SIZE, "inner size of the main window at start")

    first_app = server.wait(host=APP_HOST)
    check_equal((first_app.method, first_app.target), ("GET", PROJECTS_PATH),
                "first request for the application")
    check_equal(str(server.requests()[0]), str(first_app),
                "first request of all (nothing may come before the projects page)")

    loaded_after = shell.wait_first_page()
    log(f"projects page loaded {loaded_after:.2f} s after the process started")
    # The page's title is "Projeler"; the window keeps the product's name.
    check_equal(window.name(), WINDOW_TITLE, "window title once the page has loaded")
    check(not server.find(path="/"), "the root page was requested at start-up")

    pss = shell.pss_kib()
    if pss is not None:
        log(f"memory: {pss / 1024:.0f} MiB PSS over the program and its WebKit processes")
    window.wait_painted()
    screenshot("main-window")
    if not glob.glob("/dev/dri/renderD*"):
        check_software_gl_loaded_once(shell)
    # A normal start says nothing is wrong (GLib's warnings and criticals among them).
    check_quiet(shell, "a normal start")
    shell.quit()

    # The toolkit words its messages in the desktop's language; what the shell expects to be
    # told at start must be recognised in any of them.
    turkish = Shell(name="shell-tr", env={"LANGUAGE": "tr"})
    turkish.window()
    turkish.wait_first_page()
    check_quiet(turkish, "a start in Turkish")
    turkish.quit()


def check_drawn_before_dictionaries(shell, window):
    def loading_dictionaries():  # the spelling library's hunspell provider is loaded
        with open(f"/proc/{shell.pid}/maps") as f:
            return "libhunspell" in f.read()

    seen = []

    def drawn():
        loading = loading_dictionaries()
        shown = window.shows_colour(PAGE_HEADER_COLOUR)
        seen.append((loading, shown))
        return shown

    wait_for(drawn, 20, "the first page on the screen", interval=0.01)
    check(not any(loading and not shown for loading, shown in seen),
          "the spelling dictionaries were loaded before the first page was on the screen")


GL_DRIVER_FILES = ("libEGL_mesa", "swrast_dri", "libLLVM")
HIDDEN_VENDORS = b"__EGL_VENDOR_LIBRARY_FILENAMES="


def check_software_gl_loaded_once(shell):
    def gl_files(pid):
        with open(f"/proc/{pid}/maps") as f:
            return sorted({os.path.basename(line.split()[-1]) for line in f
                           if any(name in line for name in GL_DRIVER_FILES)})

    def comm(pid):
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()

    check_equal(gl_files(shell.pid), [], "GL driver files mapped by the program's own process")
    web = [pid for pid in shell.descendants() if comm(pid) == "WebKitWebProces"]
    check(web, "no web process")
    log(f"GL driver files of the web process: {gl_files(web[0])}")
    # WebKitGTK 2.50 (Debian 12) sets GL up in the web process even when it never composites
    # with it; 2.54 (Debian 13) does not, there is nothing to check there.
    if webkit_release() < (2, 52):
        check(gl_files(web[0]), "the web process has set up no GL driver")
    for pid in shell.descendants():
        with open(f"/proc/{pid}/environ", "rb") as f:
            hidden = [e for e in f.read().split(b"\0") if e.startswith(HIDDEN_VENDORS)]
        check(not hidden, f"{comm(pid)} started with the GL vendors hidden")


def webkit_release():
    """(major, minor) of the WebKitGTK package installed."""
    version = run(["dpkg-query", "-W", "-f", "${Version}", "libwebkitgtk-6.0-4"])
    return tuple(int(n) for n in re.match(r"(?:\d+:)?(\d+)\.(\d+)", version).groups())


def check_quiet(shell, what):
    # The toolkit's complaint about a switch it no longer knows ('Unrecognized value
    # "gl-disable". Try GDK_DEBUG=help') has no level of its own.
    alarms = [line for line in shell.stderr_lines()
              if "WARNING" in line or "CRITICAL" in line or "Unrecognized value" in line]
    check(not alarms, f"warnings on standard error after {what}: {alarms}")


if __name__ == "__main__":
    main(test)
