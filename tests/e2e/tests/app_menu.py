#!/usr/bin/env python3
"""A page's own menu bar at run time: the application page (/test/menus?mode=appmenu)
builds a menu of two submenus, "Birinci" (item "Derin") and "Ikinci", through the command
channel and makes it the application menu with plugin:menu|set_as_app_menu. The window's
menu bar then shows those two labels instead of the shell's five; a real click on
"Birinci", then on "Derin", reaches the page as "halvora:menu" with the item's id, once.
"""

from e2e_util import (Shell, check_equal, log, main, run, screenshot, server, set_start_page,
                      wait_for)
from menu import menu_bar, open_submenu, submenu_rows

PAGE_SUBMENUS = ("Birinci", "Ikinci")


def test():
    set_start_page("/test/menus?mode=appmenu")
    since = server.mark()
    shell = Shell(name="app-menu")
    window = shell.window()
    server.wait_report(since=since, page="menus", event="ready")
    check_equal([str(r) for r in server.find(since=since, page="menus", event="error")], [],
                "errors reported by the page")

    labels, top = menu_bar(window, PAGE_SUBMENUS)
    log(f"page menu bar: labels at x {labels}")
    screenshot("app-menu-bar")

    popup = open_submenu(shell, window, labels[0], top)
    rows = submenu_rows(popup)
    check_equal(len(rows), 1, "items of the page's first submenu (Derin)")
    mark = server.mark()
    run(["xdotool", "mousemove", "--window", str(popup), "40",
         str((rows[0][0] + rows[0][1]) // 2), "click", "1"])
    chosen = server.wait_report(since=mark, page="menus", event="menu")
    check_equal(chosen.query.get("id"), "derin", "the menu item the page heard of")
    wait_for(lambda: popup not in shell.windows(), 10, "the submenu to close")
    check_equal(len(server.find(since=mark, page="menus", event="menu")), 1,
                "menu events for one click")


if __name__ == "__main__":
    main(test)
