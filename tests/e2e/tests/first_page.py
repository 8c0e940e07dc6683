#!/usr/bin/env python3
"""A first page that never comes (its request is never answered: no commit, no error).

- Silent once: 20 s after the start one line on standard error, the page is asked for
  again, and it comes.
- Silent twice: after the second 20 s a second line, and the shell's page for a server that
  cannot be reached ("Halvora'ya ulaşılamıyor") in its place, which tries again by itself:
  the server answering brings the page.
"""

import time

from e2e_util import Shell, check, check_equal, log, main, server, set_start_page
from error_pages import wait_page

LATE_LINE = "Ilk sayfa 20 saniyede gelmedi, yeniden deneniyor: https://"
NEVER_LINE = "Ilk sayfa yine gelmedi, hata sayfasi gosterildi: https://"


def lines(shell, prefix):
    return [line for line in shell.stderr_lines() if line.startswith(prefix)]


def silent_once():
    set_start_page("/test/silent/bir?quiet=1")
    since = server.mark()
    shell = Shell(name="silent-once")
    started = shell.started
    shell.window()
    report = server.wait_report(since=since, page="silent", key="bir", timeout=40)
    took = report.time - started
    log(f"silent once: the page came {took:.1f} s after the start")
    check(18 <= took <= 30, f"the page came {took:.1f} s after the start, not after about 20 s")
    check_equal(len(lines(shell, LATE_LINE)), 1, "lines about the late first page")
    check_equal(lines(shell, NEVER_LINE), [], "lines about a first page that never came")
    check_equal(len([r for r in server.find(since=since, path="/test/silent/bir")]), 2,
                "requests for the silent page")
    shell.quit()


def silent_twice():
    set_start_page("/test/silent/iki?quiet=2")
    since = server.mark()
    shell = Shell(name="silent-twice")
    window = shell.window()
    wait_page(window, "first-page-never-came", "Halvora'ya ulaşılamıyor", "Tekrar dene",
              "/test/silent/iki", timeout=60)
    log(f"silent twice: the shell's page {time.time() - shell.started:.1f} s after the start")
    check_equal(len(lines(shell, LATE_LINE)), 1, "lines about the late first page")
    check_equal(len(lines(shell, NEVER_LINE)), 1, "lines about a first page that never came")
    # The page goes on trying by itself, and the server answers now.
    server.wait_report(since=since, page="silent", key="iki", timeout=30)
    shell.quit()


def test():
    silent_once()
    silent_twice()


if __name__ == "__main__":
    main(test)
