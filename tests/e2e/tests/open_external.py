#!/usr/bin/env python3
"""__hvOpenExternal: the page asks the shell to open addresses with the system's handlers.

One page calls it with each address below, 600 ms apart. Addresses that begin with
"https:", "tel:", "mailto:" or "whatsapp:" reach the system's handler exactly as given, once
each and in order; a plain "http:" address, an upper-case "HTTPS:" one and one with a
leading space open nothing. Every call shows the open signal as the page's title right
after it, and the page's own title comes back by itself about 250 ms later. The window
stays on the page: no page of the application is requested meanwhile and no host outside
the in-window list is contacted.
"""

import urllib.parse

from e2e_util import (APP_HOST, OPEN_SIGNAL_PREFIX, OUTSIDE_HOST, Shell, check, check_equal,
                      log, main, recorder, server, set_start_page)

OWN_TITLE = "Harici acma"
# (address, opened by the system's handler)
CALLS = [
    (f"https://{OUTSIDE_HOST}/acik?a=1&b=iki#bolum", True),
    (f"http://{OUTSIDE_HOST}/duz", False),
    (f"HTTPS://{OUTSIDE_HOST}/buyuk", False),
    (f" https://{OUTSIDE_HOST}/bosluk", False),
    ("tel:+905551112233", True),
    ("mailto:destek@halvora.com?subject=Soru", True),
    ("whatsapp://send?phone=905551112233", True),
    (f"https://{OUTSIDE_HOST}/son", True),
]


def test():
    query = urllib.parse.urlencode([("u", address) for address, _ in CALLS])
    set_start_page("/test/open?" + query)
    shell = Shell()
    shell.window()
    server.wait_report(timeout=40, page="open", event="done")
    first_page = server.find(host=APP_HOST, path="/test/open")
    check_equal(len(first_page), 1, "loads of the page calling __hvOpenExternal")
    since = server.requests().index(first_page[0]) + 1

    expected = [address for address, opened in CALLS if opened]
    for n, (address, opened) in enumerate(CALLS):
        called = server.wait_report(page="open", event="called", n=n)
        check_equal(called.query.get("u"), address, f"address of call {n}")
        check_equal(called.query.get("kind"), "function", "typeof __hvOpenExternal")
        check_equal(called.query.get("title"), OPEN_SIGNAL_PREFIX + address,
                    f"title right after __hvOpenExternal({address!r})")
        back = server.wait_report(page="open", event="back", n=n)
        ms = int(back.query["ms"])
        log(f"{address!r}: {'opened' if opened else 'not opened'}, own title back after {ms} ms")
        check(240 <= ms <= 600, f"own title back {ms} ms after __hvOpenExternal({address!r}), "
                                "expected about 250 ms")
        after = server.wait_report(page="open", event="after", n=n)
        check_equal(after.query.get("title"), OWN_TITLE, f"title before the call after {n}")

    recorder.wait_line(expected[-1])
    check_equal(recorder.lines(), expected, "addresses the system's handlers were asked to open")
    moved = server.pages(since)
    check(not moved, f"the window requested pages meanwhile: {[str(r) for r in moved]}")
    outside = server.find(host=OUTSIDE_HOST)
    check(not outside, f"the outside host was contacted: {[str(r) for r in outside]}")
    check(not shell.stderr_lines() or all("acilamadi" not in line for line in shell.stderr_lines()),
          f"the program reported a failure: {shell.stderr()}")


if __name__ == "__main__":
    main(test)
