#!/usr/bin/env python3
"""A first page that cannot load for want of the network loads once the system reports the
network back, and not before.

The run's network namespace starts with no default route, so the system's network monitor
reports no network. The application's pages go unanswered (connections closed without a
reply) while the program starts:
- the load fails with one line "Sayfa yuklenemedi, baglanti bekleniyor: <error>", and the
  shell's error page shows (not the application's page);
- the application answers again, but nothing is asked for while the monitor still reports
  no network (no retry loop);
- a default route appears (the monitor reports the network): the projects page loads, once.
Then mid-session: the route goes, the application goes out of reach and a reload fails
(a second line); the route comes back and the page loads again.
"""

import ssl
import time
import urllib.parse
import urllib.request

from e2e_util import (APP_HOST, CA_BUNDLE, PAGE_HEADER_COLOUR, PROJECTS_PATH, Shell, check,
                      check_equal, log, main, run, server, wait_for)

WAITING_LINE = "Sayfa yuklenemedi, baglanti bekleniyor: "


def unreachable(on):
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{APP_HOST}/__e2e/unreachable?" + urllib.parse.urlencode({"on": int(on)})
    urllib.request.urlopen(url, context=context, timeout=10).read()


def waiting_lines(shell):
    return [line for line in shell.stderr_lines() if line.startswith(WAITING_LINE)]


def first_page_requests(since=0):
    return [r for r in server.requests()[since:] if r.path == PROJECTS_PATH]


def test():
    routes = run(["ip", "route", "show", "default"])
    check(not routes.strip(), f"the namespace already has a default route: {routes!r}")

    unreachable(True)
    shell = Shell()
    window = shell.window()
    line = wait_for(lambda: next((l for l in shell.stderr_lines() if l.startswith(WAITING_LINE)),
                                 None), 30, "the line saying the page waits for the network")
    log(f"stderr: {line}")
    check(len(line) > len(WAITING_LINE), "the line names no error")
    tried = len(first_page_requests())
    check(tried >= 1, "the first page was never asked for")
    check(not window.shows_colour(PAGE_HEADER_COLOUR), "the application's page is shown")

    # The application answers again, but the system still reports no network.
    unreachable(False)
    since = server.mark()
    check_equal(len(first_page_requests()), tried,
                "requests for the first page while the monitor reports no network")

    # The network comes back: the page loads, once, from then on.
    back = time.time()
    run(["ip", "route", "add", "default", "dev", "lo"])
    server.wait_report(since=since, page="projeler", event="loaded", timeout=30)
    retried = first_page_requests(since)
    check(retried and retried[0].time >= back - 0.01,
          f"the first page was asked for again before the network came back: {retried}")
    window.wait_painted()
    check_equal([r.target for r in server.pages(since)], [PROJECTS_PATH],
                "pages loaded once the network came back")
    check_equal(len(waiting_lines(shell)), 1, "lines saying the page waits for the network")

    # Mid-session: the network goes and a reload fails; when it comes back, the page loads.
    run(["ip", "route", "del", "default"])
    unreachable(True)
    since = server.mark()
    window.key("ctrl+r")
    wait_for(lambda: len(waiting_lines(shell)) == 2, 30, "a second line saying the page waits")
    unreachable(False)
    back = time.time()
    run(["ip", "route", "add", "default", "dev", "lo"])
    report = server.wait_report(since=since, page="projeler", event="loaded", timeout=30)
    check(report.time >= back - 0.01, "the page came back before the network did")
    log(f"page back {report.time - back:.2f} s after the network")
    shell.quit()


if __name__ == "__main__":
    main(test)
