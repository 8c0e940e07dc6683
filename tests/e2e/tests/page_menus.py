#!/usr/bin/env python3
"""A page's own menu shown as a popup at a page point, chosen with real clicks.

The application page (/test/menus) builds a menu through the command channel (an item
whose text has an underscore, a disabled item, a check item, a submenu) and shows it with
plugin:menu|popup at the point of a right click. The test right-clicks the page with
xdotool, clicks the disabled item (nothing happens, the menu stays), then the first item:
the page hears "halvora:menu" with that item's id, once. A second popup and a click on the
check item report it checked; a third shows the icon item's red icon on the screen, and a
click on it reaches the page. The popup shows the underscore as written (menu.png).
"""

import re

from e2e_util import (Shell, check, check_equal, log, main, run, screenshot, server,
                      set_start_page, wait_for)

# Where the popup is asked for, in page coordinates, and where its items then stand: the
# menu opens below and to the right of the point, one row per item.
POINT = (200, 150)
ITEM_X = POINT[0] + 40
FIRST_ITEM_Y = POINT[1] + 22
ROW = 28


PAGE_BACKGROUND = "srgb(246,247,251)"


def item_y(n):
    return FIRST_ITEM_Y + n * ROW


def popup_row_shown(window, top):
    """True when the screen, where the popup's first item stands, shows anything but the
    page's background (the popup is its own X window, so the root window is read)."""
    out = run(["xwininfo", "-id", str(window.id)])
    x = int(re.search(r"Absolute upper-left X:\s*(-?\d+)", out).group(1)) + POINT[0] + 8
    y = int(re.search(r"Absolute upper-left Y:\s*(-?\d+)", out).group(1)) + top + item_y(0)
    row = run(["import", "-window", "root", "-crop", f"120x1+{x}+{y}", "txt:-"], timeout=30)
    colours = re.findall(r"srgb\(\d+,\d+,\d+\)", row)
    return bool(colours) and any(c != PAGE_BACKGROUND for c in colours)


def red_icon_shown(window, top):
    """True when the screen shows the icon item's red (220, 20, 20) where its row stands."""
    out = run(["xwininfo", "-id", str(window.id)])
    x = int(re.search(r"Absolute upper-left X:\s*(-?\d+)", out).group(1)) + POINT[0]
    y = int(re.search(r"Absolute upper-left Y:\s*(-?\d+)", out).group(1)) + top + item_y(4) - ROW
    # The whole screen first: cropped while importing, the popup's icon did not show.
    shot = screenshot("menu-icon")
    area = run(["convert", shot, "-crop", f"120x{2 * ROW}+{x}+{y}", "txt:-"], timeout=30)
    return any(int(r, 16) > 180 and int(g, 16) < 80 and int(b, 16) < 80 for r, g, b in
               re.findall(r"#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})\b", area))


def right_click(window, top):
    window.click(POINT[0], top + POINT[1], button=3)


def test():
    set_start_page("/test/menus?mode=popup")
    since = server.mark()
    shell = Shell(name="page-menus")
    window = shell.window()
    server.wait_report(since=since, page="menus", event="ready")
    top = window.page_top()
    check(not popup_row_shown(window, top), "no popup before the right click")

    # First popup: the disabled item does nothing, the first item is chosen.
    mark = server.mark()
    right_click(window, top)
    popup = server.wait_report(since=mark, page="menus", event="popup")
    check_equal((popup.query["x"], popup.query["y"]), (str(POINT[0]), str(POINT[1])),
                "the page point the popup was asked for")
    wait_for(lambda: popup_row_shown(window, top), 10, "the popup on the screen")
    screenshot("menu")
    window.click_page(ITEM_X, item_y(1))  # "Kapali", disabled
    window.click_page(ITEM_X, item_y(0))  # "Ozel_Islem"
    chosen = server.wait_report(since=mark, page="menus", event="menu")
    check_equal(chosen.query["id"], "ozel", "the item the page heard of")
    menus = server.find(since=mark, path="/report", page="menus", event="menu")
    check_equal([r.query["id"] for r in menus], ["ozel"], "items reported after the first popup")
    wait_for(lambda: not popup_row_shown(window, top), 10, "the popup gone after the choice")

    # Second popup: the check item reports its new state.
    mark = server.mark()
    right_click(window, top)
    server.wait_report(since=mark, page="menus", event="popup")
    wait_for(lambda: popup_row_shown(window, top), 10, "the second popup on the screen")
    window.click_page(ITEM_X, item_y(2))  # "Izle"
    chosen = server.wait_report(since=mark, page="menus", event="menu")
    check_equal((chosen.query["id"], chosen.query["checked"]), ("izle", "true"),
                "the check item the page heard of")

    # Third popup: the icon item shows its icon, and choosing it reaches the page.
    mark = server.mark()
    right_click(window, top)
    server.wait_report(since=mark, page="menus", event="popup")
    wait_for(lambda: popup_row_shown(window, top), 10, "the third popup on the screen")
    wait_for(lambda: red_icon_shown(window, top), 10, "the icon item's red icon in the popup")
    window.click_page(ITEM_X, item_y(4))  # "Simge"
    chosen = server.wait_report(since=mark, page="menus", event="menu")
    check_equal(chosen.query["id"], "simge", "the icon item the page heard of")
    check(shell.running(), "the program still runs")
    log("popup at a page point, chosen with real clicks, answered to the page")
    shell.quit()


if __name__ == "__main__":
    main(test)
