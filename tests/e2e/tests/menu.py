#!/usr/bin/env python3
"""The application menu, used as a user does, on a page that listens for key-downs.

- The menu bar stands above the page with five submenu labels (saved as menu-bar.png);
  "File" opens a submenu of its own (menu-file.png).
- The Help item (its action over the session bus) hands exactly the application origin to
  the system's handler and leaves the page alone.
- Ctrl+Z and Ctrl+Shift+Z reach the page as key-downs of "z" with the Command key, and with
  Shift for redo, dispatched on the document (not bubbling), once each; the page never
  sees the Ctrl+Z itself.
- Ctrl+R reloads the page shown at that moment, not the start page.
- Ctrl+P opens one print dialog, transient for the window, through the page bridge.
- F11 toggles full screen both ways; a window put into full screen by the window manager is
  taken out of it by F11. Ctrl+F is the page's (its find key): the page sees the key-down
  and the window stays as it was.
- File > New Project (clicked) loads "/projeler"; Open Script… (its action) loads "/".
"""

import re
import time

from e2e_util import (ACTION_OPEN_SCRIPT, ACTION_WEBSITE, APP_HOST, APP_ORIGIN, MENU_SUBMENUS,
                      PRINT_DIALOG_TITLE, Shell, TestFailure, activate_action, cancel_dialog,
                      check, check_equal, find_windows, log, main, recorder, run, screenshot,
                      server, set_start_page, wait_for, wait_no_window, watch_windows, Window)

KEYS_PATH = "/test/keys"
DIALOG = f"^{PRINT_DIALOG_TITLE}$"


def dark_pixels(window_id, width, height, x=0, y=0):
    """(x, y) of the dark (text) pixels of a rectangle of a window."""
    out = run(["import", "-window", str(window_id), "-crop", f"{width}x{height}+{x}+{y}",
               "txt:-"], timeout=30)
    found = []
    for m in re.finditer(r"^(\d+),(\d+):.*?srgb\((\d+),(\d+),(\d+)\)", out, re.M):
        if sum(int(m.group(i)) for i in (3, 4, 5)) < 300:
            found.append((int(m.group(1)), int(m.group(2))))
    return found


def corner_colours(window_id):
    """The (r, g, b) of the four corner pixels of a window."""
    window = Window(window_id)
    width, height = window.geometry()
    return [(window.pixels(x, y) or [None])[0]
            for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1))]


def runs(values, gap):
    """Groups sorted numbers into [first, last] runs whose members are at most `gap` apart."""
    groups = []
    for v in sorted(set(values)):
        if groups and v - groups[-1][1] <= gap:
            groups[-1][1] = v
        else:
            groups.append([v, v])
    return groups


def menu_bar(window, names=MENU_SUBMENUS):
    """The labels of the menu bar as x ranges (runs of text columns) in window coordinates,
    and the bar's height (the page's top edge), once the bar shows one label per submenu
    of `names` (right after a change of size the window may not have drawn them all yet)."""
    last = None

    def probe():
        nonlocal last
        top = window.page_top()
        width, _ = window.geometry()
        labels = runs([x for x, _ in dark_pixels(window.id, width, top)], gap=10)
        last = (labels, top)
        return last if len(labels) == len(names) else None
    try:
        return wait_for(probe, 10, "the menu bar's labels", interval=0.2)
    except TestFailure:
        found = last[0] if last else None
        raise TestFailure(f"labels in the menu bar: expected {len(names)} "
                          f"({', '.join(names)}), found x ranges {found}")


def open_submenu(shell, window, label_range, top):
    """Clicks a menu bar label and returns the submenu's own window once it is shown."""
    before = set(shell.windows())
    window.click((label_range[0] + label_range[1]) // 2, top // 2)
    return wait_for(lambda: next(iter(set(shell.windows()) - before), None), 10,
                    "the submenu's window")


def submenu_rows(popup):
    """The rows of text of an open submenu, as y ranges in its window, top down; waits until
    it has been drawn."""
    last = []

    def probe():
        out = run(["xwininfo", "-id", str(popup)])
        width = int(re.search(r"Width:\s*(\d+)", out).group(1))
        height = int(re.search(r"Height:\s*(\d+)", out).group(1))
        rows = runs([y for _, y in dark_pixels(popup, width, height)], gap=4)
        # The frame of the popup is dark too: keep rows of text, not its full-width edges.
        rows = [r for r in rows if r[1] - r[0] < 30 and r[0] > 2 and r[1] < height - 3]
        # A popup is drawn in steps (a slow machine shows the first row first): take the rows
        # once two looks in a row agree.
        stable = rows if rows and rows == last else None
        last[:] = rows
        return stable
    return wait_for(probe, 10, "the submenu's items drawn", interval=0.3)


def key_reports(since):
    return [r for r in server.find(since=since, page="keys") if r.query.get("event") != "loaded"]


def test():
    set_start_page(KEYS_PATH)
    shell = Shell()
    window = shell.window()
    server.wait_report(page="keys", event="loaded")
    window.wait_painted()

    # The menu bar and its five submenus.
    labels, top = menu_bar(window)
    screenshot("menu-bar")
    log(f"menu bar {top} px high, labels at x {labels}")

    # Help: the application origin goes to the system's handler; the page stays.
    since = server.mark()
    activate_action(ACTION_WEBSITE)
    recorder.wait_line(APP_ORIGIN)
    check_equal(recorder.lines(), [APP_ORIGIN], "addresses handed to the system's handler")

    # Undo and Redo reach the page's key-down listener on its document.
    window.key("ctrl+z")
    undo = server.wait_report(since=since, page="keys", action="undo")
    window.key("ctrl+shift+z")
    redo = server.wait_report(since=since, page="keys", action="redo")
    for report, shift in ((undo, "false"), (redo, "true")):
        q = report.query
        check_equal((q.get("key"), q.get("meta"), q.get("shift"), q.get("bubbles")),
                    ("z", "true", shift, "false"),
                    f"{q.get('action')} key-down (key, metaKey, shiftKey, bubbles)")
    z_downs = [r.query for r in key_reports(since) if r.query.get("key", "").lower() == "z"]
    check_equal([q.get("action") for q in z_downs], ["undo", "redo"],
                "key-downs of z the page saw (the shortcuts themselves must not reach it)")
    check(not server.pages(since), "the page was reloaded or left after Help, Undo or Redo: "
                                   f"{[str(r) for r in server.pages(since)]}")

    # Reload: the page shown now, not the start page.
    since = server.mark()
    window.key("ctrl+r")
    server.wait(since=since, path=KEYS_PATH)
    server.wait_report(since=since, page="keys", event="loaded")
    check_equal([r.target for r in server.pages(since)], [KEYS_PATH], "pages loaded by Reload")

    # Print: one dialog through the page bridge.
    window.key("ctrl+p")
    found = wait_for(lambda: find_windows(DIALOG), 15, "the print dialog")
    seen = time.monotonic()
    check_equal(len(found), 1, "print dialogs after Ctrl+P")
    transient = run(["xprop", "-id", str(found[0]), "WM_TRANSIENT_FOR"], check_status=False)
    check(f"0x{window.id:x}" in transient,
          f"the print dialog is not transient for the main window: {transient.strip()}")
    cancel_dialog(found[0])
    wait_no_window(DIALOG, timeout=10)
    # No second dialog from the same request (its 400 ms fallback included).
    check_equal(watch_windows(DIALOG, lambda: time.monotonic() > seen + 1.5), 0,
                "print dialogs after the first was cancelled")

    # Full screen, both ways, by F11.
    check(not window.is_fullscreen(), "the window starts in full screen")
    window.key("F11")
    window.wait_fullscreen(True)
    window.key("F11")
    window.wait_fullscreen(False)
    # Put into full screen by the window manager, taken out by F11.
    window.ask_window_manager_fullscreen(True)
    window.wait_fullscreen(True)
    window.key("F11")
    window.wait_fullscreen(False)
    # Ctrl+F reaches the page, once, and changes nothing about the window.
    since = server.mark()
    window.key("ctrl+f")
    server.wait_report(since=since, page="keys", key="f", ctrl="true")
    check(not window.is_fullscreen(), "Ctrl+F put the window into full screen")
    check_equal(len(server.find(since=since, page="keys", key="f")), 1,
                "key-downs of f the page saw after Ctrl+F")

    # File > New Project, clicked in the menu.
    labels, top = menu_bar(window)
    popup = open_submenu(shell, window, labels[1], top)
    rows = submenu_rows(popup)
    screenshot("menu-file")
    log(f"File submenu rows at y {rows}")
    check_equal(len(rows), 4, "items of the File submenu (New Project, Open Script…, Print…, "
                              "Close Window)")
    # Without a compositing manager, pixels a popup leaves transparent (rounded corners, a
    # soft shadow) show black.
    corners = corner_colours(popup)
    check((0, 0, 0) not in corners, f"the submenu's corners are black: {corners}")
    since = server.mark()
    run(["xdotool", "mousemove", "--window", str(popup), "60", str((rows[0][0] + rows[0][1]) // 2),
         "click", "1"])
    server.wait_report(since=since, page="projeler", event="loaded")
    check_equal([r.target for r in server.pages(since)], ["/projeler"],
                "pages loaded by New Project")
    wait_for(lambda: popup not in shell.windows(), 10, "the submenu to close")

    # File > Open Script… through its action.
    since = server.mark()
    activate_action(ACTION_OPEN_SCRIPT)
    server.wait_report(since=since, page="root", event="loaded")
    check_equal([r.target for r in server.pages(since)], ["/"], "pages loaded by Open Script…")
    check_equal(recorder.lines(), [APP_ORIGIN], "addresses handed to the system's handler")
    check(all(r.host == APP_HOST for r in server.requests()), "a host other than the "
          "application's was asked for")


if __name__ == "__main__":
    main(test)
