#!/usr/bin/env python3
"""What a screen reader reads of the window, over an accessibility bus of the test's own,
as Orca reads it: the accessible tree by role and name, and focus events.

Everywhere:
- the window's frame "Halvora" holds the menu bar with its five menus; each menu, opened
  from the keyboard (F10, then Right), shows its items by name;
- a page's popup menu shows its items by name, the icon item (a widget of our own) as a
  menu item named after its text;
- the save dialog of a download shows its parts: the dialog, the name field, Cancel and Save.
Where the toolkit can hold a web view's out-of-process tree (GTK 4.14 and later; Debian 13):
- the application page inside the window: document, heading, the labelled field by its
  label, the button; Tab from the field moves the focus to the button, and the reader hears
  it;
- the shell's own page for a failed load: its heading, its text and the "Tekrar dene" link.
With an older toolkit (GTK 4.8, Debian 12) the web view stays one node without content;
what the toolkit gives there is checked so that it cannot get worse.
"""

import re

from e2e_util import (MENU_SUBMENUS, WINDOW_TITLE, Shell, check, check_equal, log, main, server,
                      set_start_page, wait_dialog, wait_for, answer_dialog, find_windows)
from navigation import block_centre, start_on
from accessibility import Reader, start_accessibility_bus

# Items each menu must show by name (the standard items' words are the toolkit's own).
MENU_ITEMS = {
    "File": ["New Project", "Open Script\u2026", "Print\u2026"],
    "Edit": ["Undo", "Redo"],
    "View": ["Reload", "Enter Full Screen"],
}
# The page's popup: its items in order; the check item is a plain menu item to GTK 4.8's
# popover menus. "Simge" is the icon item, a widget of our own.
POPUP_ITEMS = ["Ozel_Islem", "Kapali", "Izle", "Alt", "Simge"]
ITEM_ROLES = ("menu item", "check menu item", "radio menu item", "menu")
# The server does not answer; where the namespace has no default route, the system reports
# no network at all.
ERROR_HEADINGS = ("Halvora'ya ulaşılamıyor", "İnternet bağlantısı yok")


def toolkit_bridges_web_view(version):
    """GTK 4.14 brought the socket through which a web view's tree joins the window's."""
    major, minor = (int(n) for n in re.match(r"(\d+)\.(\d+)", version).groups())
    return (major, minor) >= (4, 14)


def said(name, word):
    """True when a reader says `word` for `name`: GTK 4.8 names a button with a mnemonic
    both ways ("_Save Save")."""
    return word in name.replace("_", "").split()


def window_frame(reader, shell):
    return reader.wait_tree(shell.pid, lambda t: t.find("frame", WINDOW_TITLE) and t, 20,
                            "the window's frame on the accessibility bus")


def open_menu_items(tree):
    """The items of the menus open now (a popover menu's node is there, and its items are
    visible, only while it is open)."""
    menus = [n for n in tree.nodes if n.role == "menu" and "visible" in n.states]
    return [n for n in tree.nodes if n.role in ITEM_ROLES and n.role != "menu"
            and any(n.inside(m) for m in menus) and "visible" in n.states]


def check_named(nodes, what):
    unnamed = [n for n in nodes if not n.name.strip()]
    check(not unnamed, f"{what} without a name: {unnamed}")


def menus(reader, shell, window):
    tree = window_frame(reader, shell)
    frame = tree.one("frame", WINDOW_TITLE)
    bar = tree.one("menu bar", within=frame)
    bar_items = [n for n in tree.below(bar) if n.depth == bar.depth + 1]
    check_equal([n.name for n in bar_items], list(MENU_SUBMENUS), "the menu bar's items")
    check(all(n.role in ITEM_ROLES for n in bar_items), f"menu bar item roles: {bar_items}")

    window.key("F10")
    for position, menu in enumerate(MENU_SUBMENUS):
        if position:
            window.key("Right")

        def opened(t):
            items = open_menu_items(t)
            return items if items else None
        items = reader.wait_tree(shell.pid, opened, 10, f"the items of the {menu} menu")
        log(f"menu {menu}: {[(n.role, n.name) for n in items]}")
        check_named(items, f"items of the {menu} menu")
        names = [n.name for n in items]
        for expected in MENU_ITEMS.get(menu, []):
            check(expected in names, f"{expected!r} not among the {menu} menu's items: {names}")
    window.key("Escape")


def form_page(reader, bridges):
    set_start_page("/test/form")
    since = server.mark()
    shell = Shell(name="form")
    window = shell.window()
    server.wait_report(since=since, page="form", event="loaded")
    tree = window_frame(reader, shell)
    frame = tree.one("frame", WINDOW_TITLE)
    if bridges is None:
        name, version = reader.toolkit(shell.pid)
        log(f"toolkit {name} {version}")
        bridges = toolkit_bridges_web_view(version)
    if not bridges:
        # GTK 4.8: the web view is a node of its own, its page out of reach.
        others = [n for n in tree.below(frame) if n.role not in ITEM_ROLES + ("menu bar",)]
        log("below the frame: " + ", ".join(f"{n.role} {n.name!r} ({n.children} children)"
                                              for n in others))
        check(not tree.find("document web"), "a page's document appeared with an old toolkit")
        menus(reader, shell, window)
        shell.quit()
        return bridges

    def page_read(t):
        f = t.find("frame", WINDOW_TITLE)
        return t if f and t.find("heading", "Proje ayarlari", within=f[0]) else None
    tree = reader.wait_tree(shell.pid, page_read, 20, "the page's heading inside the window")
    frame = tree.one("frame", WINDOW_TITLE)
    document = tree.one("document web", within=frame)
    for role, name in (("heading", "Proje ayarlari"), ("entry", "Proje adi"),
                       ("push button", "Kaydet")):
        node = tree.one(role, name, within=document)
        log(f"found {node} at depth {node.depth}")

    # One Tab from the focused field: the reader hears the button take the focus.
    window.focus()
    reader.focus_events()  # what came before
    window.key("Tab")
    heard = wait_for(lambda: [e for e in reader.focus_events()
                              if e["role"] in ("push button", "button") and e["name"] == "Kaydet"],
                     10, "a focus event for the button")
    log(f"focus event: {heard[0]}")
    menus(reader, shell, window)
    shell.quit()
    return bridges


def popup_menu(reader):
    set_start_page("/test/menus?mode=popup")
    since = server.mark()
    shell = Shell(name="popup")
    window = shell.window()
    server.wait_report(since=since, page="menus", event="ready")
    top = window.page_top()
    mark = server.mark()
    window.click(200, top + 150, button=3)
    server.wait_report(since=mark, page="menus", event="popup")

    def opened(t):
        items = open_menu_items(t)
        return items if len(items) >= len(POPUP_ITEMS) else None
    items = reader.wait_tree(shell.pid, opened, 10, "the popup's items")
    log(f"popup: {[(n.role, n.name, sorted(n.states)) for n in items]}")
    check_named(items, "popup items")
    check_equal([n.name for n in items], POPUP_ITEMS, "the popup's items")
    check_equal(items[-1].role, "menu item", "the icon item's role")
    check("sensitive" not in items[1].states, f"the disabled item reads as usable: {items[1]}")
    window.key("Escape")
    shell.quit()


def save_dialog(reader):
    shell, window = start_on("/test/window-open?target=/api/rapor", "download", "window-open")
    since = server.mark()
    window.click_page(*block_centre(0))
    server.wait(path="/api/rapor", since=since)
    dialog = wait_dialog(window)

    def parts(t):
        # The dialog is a window of its own (titled with the program's name too): the
        # top-level node beside the main frame that holds the dialog's buttons.
        for d in [n for n in t.nodes if n.depth == 1]:
            buttons = {n.name: n for n in t.find("push button", within=d)}
            cancel = [n for name, n in buttons.items() if said(name, "Cancel")]
            save = [n for name, n in buttons.items() if said(name, "Save")]
            fields = [n for n in t.below(d) if n.role in ("text", "entry")
                      and n.name.rstrip(":") == "Name"]
            if cancel and save and fields:
                return d, cancel[0], save[0], fields[0]
        return None
    found = reader.wait_tree(shell.pid, parts, 15, "the save dialog's parts")
    log("save dialog: " + ", ".join(map(repr, found)))
    answer_dialog(dialog, [("key", "Escape")], lambda: len(find_windows(".")) == 1,
                  "the dialog to close on Escape")
    shell.quit()


def error_page(reader, bridges):
    set_start_page("/test/gone/screen-reader")
    shell = Shell(name="error-page")
    window = shell.window()
    if not bridges:
        window_frame(reader, shell)
        shell.quit()
        return

    def page_read(t):
        f = t.find("frame", WINDOW_TITLE)
        return t if f and t.find("link", "Tekrar dene", within=f[0]) else None
    tree = reader.wait_tree(shell.pid, page_read, 30, "the error page's link in the window")
    document = tree.one("document web", within=tree.one("frame", WINDOW_TITLE))
    link = tree.one("link", "Tekrar dene", within=document)
    headings = [n.name for n in tree.find("heading", within=document)]
    check(any(h in ERROR_HEADINGS for h in headings), f"the error page's headings: {headings}")
    texts = [n.text for n in tree.below(document) if n.role == "paragraph" and n.text]
    log(f"error page: headings {headings}, text {texts}, link {link}")
    check(texts, "the error page's text is not readable:\n" + tree.outline(document))
    del window
    shell.quit()


def test():
    start_accessibility_bus()
    reader = Reader()
    bridges = form_page(reader, None)
    log("web view content " + ("readable" if bridges else "not reachable with this toolkit"))
    popup_menu(reader)
    save_dialog(reader)
    error_page(reader, bridges)


if __name__ == "__main__":
    main(test)
