#!/usr/bin/env python3
"""A web content process that ends abnormally does not leave a dead window.

- The window shows /test/keys; its web content process is killed: one line
  "Sayfa sureci beklenmedik bicimde kapandi: crashed" on standard error, and the page that
  was shown loads again.
- Killed again within a few seconds of the page's return: the first page, /projeler, loads
  instead.
"""

import os
import signal
import time

from e2e_util import APP_HOST, Shell, check, check_equal, log, main, server, set_start_page, \
    wait_for

KEYS_PATH = "/test/keys"
CRASH_LINE = "Sayfa sureci beklenmedik bicimde kapandi: crashed"


def web_processes(shell):
    """Process ids of the program's web content processes (WebKitWebProcess)."""
    found = []
    for pid in shell.descendants():
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):  # the kernel keeps 15 characters
            found.append(pid)
    return found


def kill_web_process(shell):
    pids = wait_for(lambda: web_processes(shell), 15, "a WebKitWebProcess of the program")
    check_equal(len(pids), 1, "web content processes of the program")
    log(f"killing web content process {pids[0]}")
    os.kill(pids[0], signal.SIGKILL)
    return pids[0]


def crash_lines(shell):
    return [line for line in shell.stderr_lines() if line == CRASH_LINE]


def test():
    set_start_page(KEYS_PATH)
    shell = Shell()
    shell.window()
    server.wait_report(page="keys", event="loaded")

    # First crash: the page that was shown comes back.
    since = server.mark()
    killed = time.time()
    first = kill_web_process(shell)
    back = server.wait_report(since=since, page="keys", event="loaded", timeout=30)
    log(f"page back {back.time - killed:.2f} s after the web process was killed")
    check_equal(crash_lines(shell), [CRASH_LINE], "crash lines after the first crash")
    check_equal([r.target for r in server.pages(since)], [KEYS_PATH],
                "pages loaded after the first crash")
    check(first not in web_processes(shell), "the killed web process is still there")

    # Again, soon after: the first page instead of the one that crashed twice.
    since = server.mark()
    kill_web_process(shell)
    server.wait_report(since=since, page="projeler", event="loaded", timeout=30)
    check_equal(crash_lines(shell), [CRASH_LINE, CRASH_LINE], "crash lines after the second")
    check_equal([r.target for r in server.pages(since)], ["/projeler"],
                "pages loaded after the second crash")
    check(shell.running(), "the program ended")
    check(all(r.host == APP_HOST for r in server.requests()),
          "a host other than the application's was asked for")
    shell.quit()


if __name__ == "__main__":
    main(test)
