#!/usr/bin/env python3
"""Navigation policy and new-window requests, as a user and the remote application meet them.

Frames: a frame from a host outside the in-window list is never requested and its address
goes to the system's handler; frames from the YouTube and Vimeo embed hosts load.

Links: a click on a link to another https host, to an http address of the application, to
the application host on another port, to a subdomain of it, or to a mailto: or tel: address
leaves the page where it is (the same document takes the next click, nothing is requested
from the server) and hands exactly that address to the system's handler; a link with the
shell's own deep-link scheme is refused with "Desteklenmeyen adres acilmadi: halvora" on
standard error and handed to nobody; a link to the application's site loads in the window.

New windows: window.open of an /api/ address of the application opens no window and the
application receives the GET of that address (the page turned it into a download link);
window.open("/projeler") goes to the system's handler as the full application address and
is not loaded in the window; another https host goes to the handler; a data: address is
refused with the message naming the scheme. No second window appears at any time.
"""

import urllib.parse

from e2e_util import (APP_HOST, APP_ORIGIN, OUTSIDE_HOST, SITE_HOST, UNSUPPORTED_ADDRESS,
                      VIMEO_HOST, WINDOW_TITLE, YOUTUBE_HOST, Shell, answer_dialog, check,
                      check_equal, find_windows, log, main, recorder, server, set_start_page,
                      wait_dialog)


def start_on(path, name, page):
    set_start_page(path)
    since = server.mark()
    shell = Shell(name=name)
    window = shell.window()
    server.wait_report(since=since, page=page, event="loaded")
    return shell, window


def block_centre(n):
    """Page coordinates of the centre of block N of the test application's pages."""
    return 300 + 640 * (n // 4), 90 + 200 * (n % 4)


def check_outside_untouched(what):
    asked = server.find(host=OUTSIDE_HOST)
    check(not asked, f"{what}: the host outside the in-window list was asked for: "
                     f"{[str(r) for r in asked]}")


def frames():
    shell, window = start_on("/test/frames", "frames", "frames")
    recorder.wait_line(f"https://{OUTSIDE_HOST}/frame?from=frames")
    server.wait(host=YOUTUBE_HOST, path="/embed/frames")
    server.wait(host=VIMEO_HOST, path="/video/frames")
    # The window's load event comes once every frame has settled, loaded or refused.
    report = server.wait_report(page="frames", event="loaded")
    check_equal(report.query.get("title"), "Cerceveler", "the page's title once loaded")
    check_outside_untouched("frames")
    check_equal(recorder.lines(), [f"https://{OUTSIDE_HOST}/frame?from=frames"],
                "addresses handed to the system's handler by the frames page")
    shell.quit()


# (block id, what the system's handler must receive, or None) in the page's block order;
# "deep-link" is refused with a message, "site" loads in the window.
LINKS = [
    ("outside", f"https://{OUTSIDE_HOST}/x?from=links"),
    ("mail", "mailto:destek@halvora.com?subject=Merhaba"),
    ("http-app", f"http://{APP_HOST}/projeler"),
    ("port", f"https://{APP_HOST}:8443/projeler"),
    ("subdomain", f"https://x.{APP_HOST}/projeler"),
    ("deep-link", None),
    ("tel", "tel:+905551112233"),
    ("site", None),
]


def links():
    shell, window = start_on("/test/links", "links", "links")
    recorder_start = recorder.mark()
    links_address = f"{APP_ORIGIN}/test/links"
    handed = []
    for n, (block_id, expected) in enumerate(LINKS):
        since, since_recorder = server.mark(), recorder.mark()
        window.click_page(*block_centre(n))
        click = server.wait_report(since=since, page="links", event="click", id=block_id)
        # The serial number goes on counting: the document that took the earlier clicks is
        # still the one shown, neither reloaded nor replaced.
        check_equal(click.query.get("n"), str(n + 1), f"click count of the page at {block_id!r}")
        check_equal(click.query.get("href"), links_address, f"page address at {block_id!r}")
        check_equal(click.query.get("title"), "Baglantilar", f"page title at {block_id!r}")
        if expected is not None:
            recorder.wait_line(expected, since=since_recorder)
            handed.append(expected)
            log(f"{block_id}: handed to the system's handler: {expected}")
        elif block_id == "deep-link":
            shell.wait_stderr_line(UNSUPPORTED_ADDRESS + "halvora")
            check(not any("projeler/42" in line for line in shell.stderr_lines()),
                  "the refusal message shows more of the address than its scheme")
        elif block_id == "site":
            server.wait(since=since, host=SITE_HOST, path="/", **{"from": "links"})
        if block_id != "site":
            moved = server.pages(since)
            check(not moved, f"{block_id}: the window requested pages of the application: "
                             f"{[str(r) for r in moved]}")
    check_outside_untouched("links")
    check_equal(recorder.lines()[recorder_start:], handed,
                "addresses handed to the system's handler by the links, in click order")
    refusals = [line for line in shell.stderr_lines() if line.startswith(UNSUPPORTED_ADDRESS)]
    check_equal(refusals, [UNSUPPORTED_ADDRESS + "halvora"],
                "refusal messages on standard error after all the clicks")
    shell.quit()


def new_windows():
    targets = [f"{APP_ORIGIN}/api/rapor.txt?n=1", "/projeler",
               f"https://{OUTSIDE_HOST}/yeni", "data:text/plain,veri"]
    query = urllib.parse.urlencode([("target", t) for t in targets])
    shell, window = start_on("/test/window-open?" + query, "window_open", "window-open")
    since_recorder = recorder.mark()
    main_windows = shell.windows()
    check_equal(len(main_windows), 1, "visible windows of the program before any window.open")

    def click(n):
        since = server.mark()
        window.click_page(*block_centre(0))
        report = server.wait_report(since=since, page="window-open", event="opened", n=n)
        check_equal(report.query.get("result"), "null",
                    f"what window.open({report.query.get('target')!r}) gave the page")
        check_equal(report.query.get("error"), "", "error from window.open")
        return since

    # 1: an API address becomes a download in the page: the application gets the GET.
    since = click(1)
    server.wait(since=since, host=APP_HOST, path="/api/rapor.txt", n="1")
    # The download asks where to save the file; cancelling leaves the page as it was.
    dialog = wait_dialog(window)
    answer_dialog(dialog, [("key", "Escape")], lambda: shell.windows() == main_windows,
                  "the save dialog to close on Escape")
    # 2: an application page outside /api/ goes to the system's handler, not the window.
    since = click(2)
    recorder.wait_line(f"{APP_ORIGIN}/projeler", since=since_recorder)
    check(not server.find(since=since, host=APP_HOST, path="/projeler"),
          "window.open('/projeler') loaded the projects page in the window")
    # 3: another host goes to the system's handler.
    click(3)
    recorder.wait_line(f"https://{OUTSIDE_HOST}/yeni", since=since_recorder)
    # 4: a data: address is refused with a message naming its scheme.
    click(4)
    shell.wait_stderr_line(UNSUPPORTED_ADDRESS + "data")

    check_equal(recorder.lines()[since_recorder:],
                [f"{APP_ORIGIN}/projeler", f"https://{OUTSIDE_HOST}/yeni"],
                "addresses handed to the system's handler by window.open")
    check_outside_untouched("window.open")
    check_equal(shell.windows(), main_windows, "visible windows of the program after window.open")
    check_equal(len(find_windows(f"^{WINDOW_TITLE}$")), 1,
                f"visible windows titled {WINDOW_TITLE!r}")
    shell.quit()


def test():
    frames()
    links()
    new_windows()


if __name__ == "__main__":
    main(test)
