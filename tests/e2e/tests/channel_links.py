#!/usr/bin/env python3
"""The services' link-click page scripts, with real clicks.

On an application page with four links: a main-button click on an https link with target
"_blank" hands the address to the system's handler exactly once (through the shell-open
service; the new-window handling never sees it); the same click on a mail or plain http
link with target "_blank" is cancelled and opens nothing; a Control-click on a plain https
link of the product's site hands it to the handler instead of loading it; a click on a
_blank https link of a million characters is answered and the shell keeps running. Every
click is cancelled in the page, and the page never moves: the same document counts all the
clicks and nothing but the first page is requested.
"""

from e2e_util import (APP_HOST, OUTSIDE_HOST, SITE_HOST, Shell, check, check_equal, main,
                      recorder, run, server, set_start_page)

BLANK_HTTPS = f"https://{OUTSIDE_HOST}/x?from=channel-blank"
CTRL_SITE = f"https://{SITE_HOST}/?from=channel-ctrl"


def block_centre(n):
    """Page coordinates of the centre of block N of the test application's pages."""
    return 300 + 640 * (n // 4), 90 + 200 * (n % 4)


def test():
    set_start_page("/test/channel-links")
    start = server.mark()
    shell = Shell()
    window = shell.window()
    loaded = server.wait_report(since=start, page="channel-links", event="loaded")
    check_equal(loaded.query.get("invoke"), "function", "typeof __hvInvoke on the page")
    window.wait_painted()
    opened = recorder.mark()

    def click(n, block, ctrl=False):
        x, y = block_centre(block)
        if ctrl:
            window.focus()
            run(["xdotool", "keydown", "ctrl", "mousemove", "--window", str(window.id), str(x),
                 str(window.page_top() + y), "click", "1", "keyup", "ctrl"])
        else:
            window.click_page(x, y)
        report = server.wait_report(since=start, page="channel-links", event="click", n=n)
        check_equal(report.query.get("prevented"), "true", f"click {n} cancelled in the page")
        return report

    click(1, 0)  # _blank https
    recorder.wait_line(BLANK_HTTPS, since=opened)
    click(2, 1)  # _blank mailto
    click(3, 2)  # _blank http
    click(4, 3, ctrl=True)  # Control-click on the site's https link
    recorder.wait_line(CTRL_SITE, since=opened)
    long_click = click(5, 4)  # _blank https, a million characters: beyond any command line
    check_equal(long_click.query.get("id"), "blank-long", "the link clicked")
    # One more click shows the same document took them all; by the time its report is in,
    # the earlier calls have long been answered.
    last = click(6, 1)
    check(shell.running(), "the shell still runs after the long link")
    check_equal(last.query.get("href"), f"https://{APP_HOST}/test/channel-links",
                "the page's address after the clicks")
    check_equal(recorder.lines()[opened:], [BLANK_HTTPS, CTRL_SITE],
                "addresses handed to the system's handler, in order, once each")
    pages = [str(r) for r in server.pages(since=start)]
    check_equal(pages, ["GET app.halvora.com/projeler", "GET app.halvora.com/test/channel-links"],
                "pages requested from the application")
    check(not server.pages(since=start, host=SITE_HOST), "the site was loaded in the window")
    check(not server.find(since=start, host=OUTSIDE_HOST), "the outside host was asked for")
    shell.quit()


if __name__ == "__main__":
    main(test)
