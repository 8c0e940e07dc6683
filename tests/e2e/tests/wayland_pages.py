#!/usr/bin/env python3
"""What pages show through the shell on a Wayland desktop (headless sway), from the
keyboard.

- A page's own menu, shown with plugin:menu|popup when the page's key is pressed, is on the
  screen where the page asked (wayland-page-popup.png); Down passes over its disabled item
  and Enter chooses the check item, which reaches the page as "halvora:menu", checked,
  once, and the popup goes.
- The shell's error page with no network: "İnternet bağlantısı yok" and its button, on the
  page's light background (wayland-error-offline.png), its text read through Select All,
  Copy and the compositor's clipboard; once the network is back the first page loads.
"""

import ssl
import urllib.parse
import urllib.request

from e2e_util import (APP_ORIGIN, CA_BUNDLE, OUTSIDE_HOST, PROJECTS_PATH, Shell, check,
                      check_equal, log, main, run, server, set_start_page, wait_for)
from wayland_util import (check_wayland_session, main_view, press, screenshot)

# Where the page asks for its popup (page coordinates), and the page's background there.
POPUP_POINT = (200, 150)
PAGE_BACKGROUND = (0xf6, 0xf7, 0xfb)
WAITING_LINE = "Sayfa yuklenemedi, baglanti bekleniyor: "


def popup_shown(view, top):
    """True when the row where the popup's first item stands shows anything but the page's
    background."""
    row = view.pixels(POPUP_POINT[0] + 8, top + POPUP_POINT[1] + 22, 120, 1)
    return any(pixel != PAGE_BACKGROUND for pixel in row)


def page_popup():
    set_start_page("/test/menus?mode=popup")
    since = server.mark()
    shell = Shell(name="popup")
    view = main_view(shell)
    server.wait_report(since=since, page="menus", event="ready")
    top = view.page_top()
    check(not popup_shown(view, top), "no popup before the page's key")

    mark = server.mark()
    view.key("m")
    popup = server.wait_report(since=mark, page="menus", event="popup", how="key")
    check_equal((popup.query["x"], popup.query["y"]), tuple(str(v) for v in POPUP_POINT),
                "the page point the popup was asked for")
    wait_for(lambda: popup_shown(view, top), 10, "the popup on the screen", interval=0.2)
    screenshot("wayland-page-popup")
    # The first item has the focus; Down passes over the disabled "Kapali" to the check item.
    press("Down", "Return")
    chosen = server.wait_report(since=mark, page="menus", event="menu")
    check_equal((chosen.query["id"], chosen.query["checked"]), ("izle", "true"),
                "the item the page heard of, and its state")
    wait_for(lambda: not popup_shown(view, top), 10, "the popup gone", interval=0.2)
    check_equal(len(server.find(since=mark, page="menus", event="menu")), 1,
                "items the page heard of")
    shell.quit()


def control(name, **query):
    """A control path of the test application, through a host whose certificate never
    changes."""
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{OUTSIDE_HOST}/__e2e/{name}?" + urllib.parse.urlencode(query)
    return urllib.request.urlopen(url, context=context, timeout=10).read()


def clipboard_text():
    """The clipboard's text, as the compositor holds it."""
    return run(["wl-paste", "--no-newline", "--type", "text/plain;charset=utf-8"],
               check_status=False, timeout=5)


def error_page():
    check(not run(["ip", "route", "show", "default"]).strip(), "a default route already")
    control("unreachable", on=1)
    shell = Shell(name="offline")
    view = main_view(shell)
    wait_for(lambda: any(l.startswith(WAITING_LINE) for l in shell.stderr_lines()), 20,
             "the line saying the page waits for the network")
    # Painted: the words (dark pixels) in the middle of the window, where the page stands.
    _, _, width, height = view.rect()
    wait_for(lambda: any(sum(p) < 300 for p in view.pixels(0, height // 3, width, height // 3)),
             20, "the error page's words on the screen", interval=0.2)
    screenshot("wayland-error-offline")
    check_equal(view.pixels(40, 600), [PAGE_BACKGROUND], "the error page's background")

    def text():
        view.key("ctrl+a")
        view.key("ctrl+c")
        found = clipboard_text()
        wanted = ("İnternet bağlantısı yok", "Tekrar dene", APP_ORIGIN + PROJECTS_PATH)
        return found if all(w in found for w in wanted) else None
    log(f"error page: {wait_for(text, 15, 'the error page text in the clipboard')!r}")

    control("unreachable", on=0)
    since = server.mark()
    run(["ip", "route", "add", "default", "dev", "lo"])
    server.wait_report(since=since, page="projeler", event="loaded", timeout=15)
    shell.quit()


def test():
    check_wayland_session()
    page_popup()
    error_page()


if __name__ == "__main__":
    main(test)
