#!/usr/bin/env python3
"""The shell on a Wayland desktop (headless sway), driven from the keyboard as a user
without a mouse would.

- It starts as a Wayland client: its window is an xdg-shell window (there is no X server to
  fall back to) whose app id is the desktop entry's name; the first page loads and is
  painted (wayland-start.png).
- A deep link given to a second launch moves the running program's page; the later launch
  ends with status 0 and opens no window.
- Ctrl+Z, and Edit > Redo from the keyboard, reach the page as Command+Z (with Shift for
  redo); Ctrl+R reloads the page shown.
- F10 opens the menu bar's first menu (wayland-menu-f10.png), Escape closes it and the next
  key reaches the page; arrows and Enter choose File > New Project and Open Script…, and
  File > Print… opens the print dialog; after a choice the keys are the page's again.
- Ctrl+P opens one print dialog, a window of its own above the main one; Escape closes it.
- F11 toggles full screen both ways; full screen set by the compositor is left by F11.
- A download's save dialog is answered from the keyboard: the file arrives at the typed
  path.
"""

import os
import time

from e2e_util import (PRINT_DIALOG_TITLE, WORK_DIR, Shell, check, check_equal, log, main, run,
                      server, set_start_page, wait_for)
from wayland_util import (PAGE_HEADER_RGB, answer_dialog, check_wayland_session, find_views,
                          main_view, press, screenshot, wait_view, watch_views)

KEYS_PATH = "/test/keys"
DOWNLOAD_CONTENT = "Halvora rapor dosyasi\n"
# The menus from the keyboard: F10 opens the first menu, Right the next one with its first
# item focused, Down moves on, Enter chooses.
NEW_PROJECT = ("F10", "Right", "Return")
OPEN_SCRIPT = ("F10", "Right", "Down", "Return")
PRINT = ("F10", "Right", "Down", "Down", "Return")
REDO = ("F10", "Right", "Right", "Down", "Return")


def start():
    """The first start: a Wayland window with the desktop entry's app id, the first page."""
    set_start_page(KEYS_PATH)
    shell = Shell()
    view = main_view(shell)
    loaded = server.wait_report(page="keys", event="loaded")
    view.wait_painted()
    x, y, width, height = view.rect()
    log(f"main window: {view}, {width}x{height} at {x},{y} (tiled by the compositor); "
        f"first page loaded {loaded.time - shell.started:.2f} s after the start")
    screenshot("wayland-start")
    return shell, view


def deep_link_from_a_second_launch(shell, view):
    since = server.mark()
    later = Shell(args=["halvora://sonra/a%20b?q"], name="later")
    check_equal(later.wait_exit(timeout=20), 0, "exit status of the later launch")
    request = server.wait(path="/sonra/a%20b", since=since, timeout=20)
    check_equal(request.target, "/sonra/a%20b?q", "page the later deep link loads")
    check_equal(find_views(pid=later.pid), [], "windows of the later launch")
    check_equal(len(find_views(pid=shell.pid)), 1, "windows of the running program")
    # Back to the keys page for what follows, once the deep link's page is on the screen.
    view.wait_painted()
    set_start_page(KEYS_PATH)
    since = server.mark()
    view.key(*NEW_PROJECT)  # /projeler, which the test application sends to the keys page
    server.wait_report(since=since, page="keys", event="loaded")


def accelerators(view):
    since = server.mark()
    view.key("ctrl+z")
    undo = server.wait_report(since=since, page="keys", action="undo")
    # Redo from the Edit menu: wtype's keymap gives each key one level, so Shift+Z is not
    # the "Z" a real keyboard sends and the toolkit matches no Shift accelerator with it
    # (Ctrl+Shift+Z is the X11 menu test's).
    view.key(*REDO)
    redo = server.wait_report(since=since, page="keys", action="redo")
    for report, shift in ((undo, "false"), (redo, "true")):
        q = report.query
        check_equal((q.get("key"), q.get("meta"), q.get("shift"), q.get("bubbles")),
                    ("z", "true", shift, "false"),
                    f"{q.get('action')} key-down (key, metaKey, shiftKey, bubbles)")
    since = server.mark()
    view.key("ctrl+r")
    server.wait_report(since=since, page="keys", event="loaded")
    check_equal([r.target for r in server.pages(since)], [KEYS_PATH], "pages loaded by Reload")


def print_dialog(shell, view, keys, picture):
    """`keys` open the print dialog: one window titled Print, floating above the main one;
    Escape closes it and no second one follows."""
    view.key(*keys)
    dialog = wait_view(pid=shell.pid, title=PRINT_DIALOG_TITLE, timeout=15,
                       what=f"the print dialog after {keys}")
    node = dialog.node()
    check_equal(node["type"], "floating_con", "how the compositor places the print dialog "
                                              "(a dialog of the main window floats above it)")
    check_equal(node["shell"], "xdg_shell", "the print dialog's kind of window")
    screenshot(picture)
    seen = time.monotonic()
    answer_dialog(dialog, lambda: not find_views(pid=shell.pid, title=PRINT_DIALOG_TITLE),
                  "the print dialog to close on Escape", keys=("Escape",))
    most = watch_views(shell.pid, lambda: time.monotonic() > seen + 1.5)
    check_equal(most, 1, f"windows of the program once the dialog after {keys} was closed")


def menus_by_keyboard(shell, view):
    # F10 opens the first menu; the picture shows it open. Escape closes it and the next
    # key is the page's again.
    view.key("F10")
    wait_for(lambda: view.pixels(20, 47) != [PAGE_HEADER_RGB], 10, "the first menu open over "
             "the page's header")
    screenshot("wayland-menu-f10")
    press("Escape")
    wait_for(lambda: view.pixels(20, 47) == [PAGE_HEADER_RGB], 10, "the first menu closed")
    since = server.mark()
    press("a")
    server.wait_report(since=since, page="keys", key="a")
    # File > New Project (the keys page again), File > Open Script… (the root).
    for keys, path in ((NEW_PROJECT, "/projeler"), (OPEN_SCRIPT, "/")):
        set_start_page(KEYS_PATH)
        since = server.mark()
        view.key(*keys)
        server.wait(since=since, path=path)
    since = server.mark()
    view.key(*NEW_PROJECT)
    server.wait_report(since=since, page="keys", event="loaded")
    print_dialog(shell, view, PRINT, "wayland-print-menu")


def full_screen(view):
    check(not view.is_fullscreen(), "the window starts in full screen")
    view.key("F11")
    view.wait_fullscreen(True)
    view.key("F11")
    view.wait_fullscreen(False)
    # Put into full screen by the compositor, taken out by F11.
    run(["swaymsg", f"[con_id={view.id}]", "fullscreen", "enable"])
    view.wait_fullscreen(True)
    view.key("F11")
    view.wait_fullscreen(False)


def download_by_keyboard(shell, view):
    """A click of the page's button by Enter opens an API address: a download, whose save
    dialog takes a typed path and Enter."""
    set_start_page("/test/window-open?button=1&target=/api/rapor")
    since = server.mark()
    view.key(*NEW_PROJECT)
    server.wait_report(since=since, page="window-open", event="loaded")
    since = server.mark()
    view.key("Return")  # the focused button: a keyboard's click
    server.wait(path="/api/rapor", since=since)
    dialog = wait_view(pid=shell.pid, exclude=(view.id,), what="the save dialog")
    chosen = os.path.join(WORK_DIR, "klavyeyle kaydedilen.txt")
    answer_dialog(dialog, lambda: os.path.exists(chosen) and open(chosen).read() ==
                  DOWNLOAD_CONTENT, "the file at the typed path", keys=("ctrl+a",), text=chosen,
                  then=("Return",))
    wait_for(lambda: len(find_views(pid=shell.pid)) == 1, 10, "the save dialog to close")


def test():
    check_wayland_session()
    shell, view = start()
    deep_link_from_a_second_launch(shell, view)
    accelerators(view)
    print_dialog(shell, view, ("ctrl+p",), "wayland-print")
    menus_by_keyboard(shell, view)
    full_screen(view)
    download_by_keyboard(shell, view)
    check(shell.running(), "the program ended")
    shell.quit()


if __name__ == "__main__":
    main(test)
