#!/usr/bin/env python3
"""The tray, through the command channel, against a tray host of the test's own.

Without a tray host on the session bus, plugin:tray|new is refused with a clear error and
the program keeps running. With the host (tools/sni_watcher.cc owning
org.kde.StatusNotifierWatcher), the page's tray item registers under its own bus name; its
properties (id, title, tooltip, menu path, the icon's pixels) and its dbusmenu layout are
served as the page made them; a "clicked" event on a menu item arrives in the page as
"halvora:menu" with the item's id, and Activate on the item as "halvora:tray".
"""

import os
import re
import struct
import subprocess
import zlib

from e2e_util import (WORK_DIR, Shell, check, check_equal, log, main, run, server,
                      set_start_page, wait_for)

WATCHER = os.environ.get("HV_E2E_SNI_WATCHER", "")


def shown(shell):
    """Waits for the program's window, on X11 or (the Wayland stage) Wayland: the tray is
    the session bus's, whichever display the window is on."""
    if os.environ.get("HV_E2E_DISPLAY_SERVER") == "wayland":
        from wayland_util import main_view
        return main_view(shell)
    return shell.window()


def gdbus(dest, path, method, *args):
    return run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                "--method", method, "--", *args])


def item_property(service, name):
    return gdbus(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierItem", name).strip()


def icon_data_pixels(layout):
    """The one icon-data of a GetLayout answer, read as a PNG: (width, height, first pixel)."""
    found = re.search(r"'icon-data': <(?:@ay )?\[([^\]]*)\]>", layout)
    check(found, f"icon-data in the layout {layout}")
    data = bytes(int(b.replace("byte ", ""), 16) for b in found.group(1).split(", "))
    check(data.startswith(b"\x89PNG\r\n\x1a\n"), "icon-data starts as a PNG file")
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    check((depth, colour) == (8, 6), "an 8-bit RGBA PNG")
    raw = zlib.decompress(chunks[b"IDAT"])
    check(raw[0] == 0, "the first row is unfiltered")
    return width, height, tuple(raw[1:5])


def without_host():
    set_start_page("/test/menus?mode=tray")
    since = server.mark()
    shell = Shell(name="tray-no-host")
    shown(shell)
    error = server.wait_report(since=since, page="menus", event="error")
    check_equal(error.query.get("step"), "tray", "the refused step")
    check("no system tray" in error.query.get("error", ""),
          f"a clear error without a tray host, got {error.query.get('error')!r}")
    check(shell.running(), "the program still runs")
    shell.quit()


def with_host():
    check(WATCHER and os.access(WATCHER, os.X_OK),
          "HV_E2E_SNI_WATCHER must name the test tray host (tools/sni_watcher.cc)")
    out_path = os.path.join(WORK_DIR, "watcher.out")
    with open(out_path, "w") as out:
        watcher = subprocess.Popen([WATCHER], stdout=out, stderr=subprocess.STDOUT)
    try:
        def lines():
            with open(out_path) as f:
                return f.read().splitlines()

        wait_for(lambda: "owned" in lines(), 10, "the test tray host on the bus")
        set_start_page("/test/menus?mode=tray")
        since = server.mark()
        shell = Shell(name="tray")
        shown(shell)
        ready = server.wait_report(since=since, page="menus", event="ready")
        check_equal(ready.query.get("id"), "halvora-tepsi", "the tray item's id")

        registered = wait_for(lambda: [l for l in lines() if l.startswith("registered ")], 10,
                              "the item's registration")
        service = registered[0].split()[1]
        check(re.fullmatch(rf"org\.kde\.StatusNotifierItem-{shell.pid}-\d+", service),
              f"the item registers under its own bus name, got {service!r}")

        check_equal(item_property(service, "Id"), "(<'halvora-tepsi'>,)", "Id")
        check_equal(item_property(service, "Title"), "(<'Halvora Masaustu'>,)", "Title")
        check_equal(item_property(service, "Menu"), "(<objectpath '/MenuBar'>,)", "Menu")
        check_equal(item_property(service, "Status"), "(<'Active'>,)", "Status")
        check("'Halvora'" in item_property(service, "ToolTip"), "the tooltip")
        # 2x2 pixels of (43, 74, 203, 255) as ARGB32 in network order.
        pixmap = item_property(service, "IconPixmap")
        check_equal(pixmap.count("0xff, 0x2b, 0x4a, 0xcb"), 4, f"the icon's pixels in {pixmap}")

        layout = gdbus(service, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
        labels = re.findall(r"'label': <'([^']*)'>", layout)
        check_equal(labels, ["Ozel__Islem", "Kapali", "Izle", "Alt", "Derin", "Simge"],
                    "the menu's labels (underscores doubled)")
        check_equal(icon_data_pixels(layout), (16, 16, (220, 20, 20, 255)),
                    "the icon item's icon-data: a PNG of its icon")
        ids = {label: int(n) for n, label in
               re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}
        check("'toggle-type': <'checkmark'>" in layout, "the check item in the layout")

        mark = server.mark()
        gdbus(service, "/MenuBar", "com.canonical.dbusmenu.Event", str(ids["Ozel__Islem"]),
              "clicked", "<0>", "0")
        chosen = server.wait_report(since=mark, page="menus", event="menu")
        check_equal(chosen.query["id"], "ozel", "the item the page heard of")
        gdbus(service, "/MenuBar", "com.canonical.dbusmenu.Event", str(ids["Derin"]), "clicked",
              "<0>", "0")
        wait_for(lambda: [r.query["id"] for r in
                          server.find(since=mark, path="/report", page="menus", event="menu")]
                 == ["ozel", "derin"], 10, "the submenu's item heard of too")

        gdbus(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "3", "4")
        click = server.wait_report(since=mark, page="menus", event="tray")
        check_equal((click.query["id"], click.query["button"]), ("halvora-tepsi", "Left"),
                    "the click on the item")
        shell.quit()
        # The item's name goes with the program.
        names = gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.ListNames")
        check(service not in names, f"{service} left on the bus")
    finally:
        watcher.kill()
        watcher.wait()


def test():
    without_host()
    with_host()
    log("no tray without a host; with one: registration, properties, menu, clicks")


if __name__ == "__main__":
    main(test)
