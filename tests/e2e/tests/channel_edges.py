#!/usr/bin/env python3
"""The page command channel at its edges, on the production binary.

Opaque origins: an application page served with a CSP sandbox has the origin "null" and no
function, and opens nothing. A bare web view with the shell's web-process extension (the
channel probe) gives the function to an application document, and none to alternate
content shown at an application address nor to WebKit's own page for a load of an
application address that failed.

Addresses (suite "edges" of the channel page): a line break, carriage return, tab or line
separator in an address opens nothing and is refused with a clear error; the system's
handler receives exactly the parsed address's serialisation; addresses of a million
characters are answered, and the shell keeps running.

Bounds: an event payload past 4 MiB, a menu of more than 10,000 items, a ninth image of
4 Mi pixels are refused with clear errors; one event of 1 MiB reaches 400 listeners while
the shell holds it once. The shell's memory stays within the image bound meanwhile, eight
images made after closing the first eight take it no higher than those did (their memory
reused, not leaked), and it comes back near where it was once all are closed.

Mended answers: a PNG cut short is refused; extname of "...a" is ""; resolve_directory
refuses a path that leaves its folder; is_always_on_top turns true once the window manager
keeps the window above (asked with the EWMH client message, seen in _NET_WM_STATE); the
theme answer and the page's colour scheme follow GTK_THEME=Adwaita:dark, and the page is
drawn dark on the screen.

Back/forward: after going back to an application page, its events arrive (application
pages stay out of the back/forward cache: the page is loaded afresh).
"""

import os
import ssl
import threading
import time
import urllib.parse
import urllib.request

from e2e_util import (APP_HOST, CA_BUNDLE, OUTSIDE_HOST, Shell, TestFailure, check, check_equal,
                      log, main, recorder, run, send_net_wm_state, server, set_start_page,
                      wait_for)

PROBE = os.environ.get("HV_E2E_CHANNEL_PROBE")
EXTENSION_DIR = os.environ.get("HV_E2E_WEB_EXTENSION_DIR")
CONTROL = "the address holds a control character or a line break: "


def under_address_sanitizer(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        return "libasan" in maps.read()


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class PeakMemory(threading.Thread):
    """Samples a process's resident memory every 50 ms until stopped; keeps the highest and
    every reading with its wall-clock time (the request log's clock)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak, self.done = pid, 0.0, threading.Event()
        self.readings = []

    def run(self):
        while not self.done.is_set():
            try:
                mib = rss_mib(self.pid)
            except OSError:
                return
            self.readings.append((time.time(), mib))
            self.peak = max(self.peak, mib)
            time.sleep(0.05)

    def highest(self, after=0.0, until=float("inf")):
        return max((mib for t, mib in self.readings if after < t <= until), default=0.0)


def cases_of(since, suite):
    cases = {}
    for r in server.find(since=since, path="/report", page="channel", suite=suite):
        q = r.query
        if "case" in q:
            cases[q["case"]] = (q.get("ok") == "true", q.get("value") if q.get("ok") == "true"
                                else q.get("error"))
    return cases


def unreachable(on):
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{APP_HOST}/__e2e/unreachable?" + urllib.parse.urlencode({"on": int(on)})
    urllib.request.urlopen(url, context=context, timeout=10).read()


def opaque_origins():
    set_start_page("/test/channel-sandboxed")
    since, opened = server.mark(), recorder.mark()
    shell = Shell(name="channel-sandboxed")
    shell.window()
    r = server.wait_report(since=since, page="channel-sandboxed")
    check_equal(r.query.get("origin"), "null", "the sandboxed page's origin")
    check_equal((r.query.get("invoke"), r.query.get("call")), ("undefined", "none"),
                "the sandboxed page's function and call")
    shell.quit()
    check_equal(recorder.lines()[opened:], [], "addresses opened from the sandboxed page")

    check(PROBE and EXTENSION_DIR, "HV_E2E_CHANNEL_PROBE and HV_E2E_WEB_EXTENSION_DIR")
    unreachable(True)
    try:
        out = run([PROBE, EXTENSION_DIR, f"https://{APP_HOST}",
                   f"https://{APP_HOST}/test/channel-gone"], timeout=60)
    finally:
        unreachable(False)
    seen = dict(line.split(" ", 1) for line in out.split("\n") if " " in line)
    log(f"channel probe: {seen}")
    check_equal((seen.get("document"), seen.get("alternate-blank-base"), seen.get("error-page")),
                ("function", "undefined", "undefined"),
                "typeof __hvInvoke: an application document, alternate content at an "
                "application address without a base, WebKit's error page for a failed "
                "application load")
    # Alternate content based at an application address has the application's origin; the
    # function is there, and the shell's UI process refuses its calls (it came from no
    # HTTP response). Shown for the record, not required.
    log(f"alternate content based at the application address: {seen.get('alternate-app-base')}")


def addresses_bounds_and_answers():
    set_start_page(f"/test/channel/edges?suite=edges&outside={OUTSIDE_HOST}")
    since, opened = server.mark(), recorder.mark()
    shell = Shell(name="channel-edges")
    window = shell.window()
    server.wait_report(since=since, page="channel", suite="edges", event="loaded")
    base = rss_mib(shell.pid)
    peak = PeakMemory(shell.pid)
    peak.start()
    server.wait_report(since=since, timeout=120, page="channel", suite="edges", event="done")
    peak.done.set()
    peak.join()
    cases = cases_of(since, "edges")
    log(f"edges: {cases}")

    for name in ("newline", "carriage_return", "tab", "line_separator"):
        ok, text = cases.get(name, (None, None))
        check(ok is False and text.startswith(CONTROL), f"{name}: refused as a control "
              f"character, got {ok} {text!r}")
    check_equal(cases.get("serialised"), (True, "null"), "serialised")
    recorder.wait_line(f"https://{OUTSIDE_HOST}/c%20d?from=edges", since=opened)
    handed = [line for line in recorder.lines()[opened:] if "from=edges" in line]
    check_equal(handed, [f"https://{OUTSIDE_HOST}/c%20d?from=edges"],
                "what the system's handler received: the serialised address, only")
    for name in ("long_shell", "long_open"):
        check(name in cases, f"{name}: answered")
    expected = {
        "extname_dots": (True, '""'),
        "climb_out": (False, "the path leaves the app_data directory"),
        "cut_png": (False, "the image could not be decoded: the file is cut short or damaged"),
        "big_payload": (False, "the event payload is larger than 4 MiB"),
        "too_many_resources": (False, "too many resources: a page may hold 10000 at once; "
                                      "close some first"),
        "wide_event": (True, '{"heard":400,"sizes":["1048576"]}'),
        "image_past_bound": (False, "too many image pixels: a page may hold 32 Mi pixels of "
                                    "images at once; close some first"),
        "images_held": (True, "8"),
        "images_closed": (True, "8"),
        "images_again": (True, "8"),
        "image_after_close": (True, "null"),
        "above_before": (True, "false"),
    }
    for name, want in expected.items():
        check_equal(cases.get(name), want, name)

    log(f"memory: {base:.0f} MiB at load, {peak.peak:.0f} MiB at most")
    if under_address_sanitizer(shell.pid):
        # Its quarantine keeps freed memory and its shadow grows with every allocation:
        # the figures say nothing about what the program holds.
        log("built with AddressSanitizer: memory figures printed, not checked")
    else:
        # 8 images of 16 MiB are the bound; before it, 400 copies of a 1 MiB event alone
        # took about 400 MB.
        check(peak.peak - base < 300, f"the shell grew by {peak.peak - base:.0f} MiB at most")
        # Closed images give their memory back for the next ones: eight more after closing
        # take the shell no higher than the first eight did (a leak would add their 128 MiB).
        closed = server.find(since=since, path="/report", case="images_closed")[0].time
        again = server.find(since=since, path="/report", case="images_again")[0].time
        first, second = peak.highest(until=closed), peak.highest(after=closed, until=again)
        log(f"memory: {first:.0f} MiB at most with the first eight images, {second:.0f} MiB "
            f"with the next eight")
        check(second - first < 64, f"eight images after closing eight took the shell from "
              f"{first:.0f} to {second:.0f} MiB: the closed ones' memory was not given back")
        # And to the system once they are all closed: glibc alone keeps freed blocks in its
        # heap or unmaps them depending on what was allocated around them (this check once
        # failed by chance for that reason), so the program asks it to hand back its free
        # memory when a page's images go.
        seen = []  # every reading, for the failure message

        def settled_rss():
            seen.append(round(rss_mib(shell.pid)))
            return seen[-1] if seen[-1] - base < 100 else None
        try:
            settled = wait_for(settled_rss, 20, "the shell's memory back near where it was",
                               interval=0.5)
        except TestFailure as e:
            raise TestFailure(f"{e}; MiB read every 0.5 s: {seen}") from None
        log(f"memory once all are closed: {settled:.0f} MiB")

    # The window manager keeps the window above: the answer follows.
    send_net_wm_state(window.id, 1, "_NET_WM_STATE_ABOVE")
    wait_for(lambda: "_NET_WM_STATE_ABOVE" in window.net_wm_state(), 10,
             "_NET_WM_STATE_ABOVE on the window")
    server.wait_report(since=since, page="channel", suite="edges", case="above_after")
    check(shell.running(), "the shell still runs")
    shell.quit()


def back_forward():
    set_start_page("/test/channel/bf?suite=bfcache")
    since = server.mark()
    shell = Shell(name="channel-bfcache")
    shell.window()
    event = server.wait_report(since=since, timeout=30, page="channel", suite="bfcache",
                               case="bf_event")
    check_equal(event.query.get("value"), "after-back", "the event after going back")
    shows = [r.query.get("value") for r in server.find(since=since, path="/report",
                                                        page="channel", case="bf_pageshow")]
    check_equal(shows, ["false"], "the page shown again was loaded afresh, not restored")
    shell.quit()


def theme():
    for env, expected in (({}, "light"), ({"GTK_THEME": "Adwaita:dark"}, "dark")):
        set_start_page("/test/channel-theme")
        since = server.mark()
        shell = Shell(name=f"channel-theme-{expected}", env=env)
        window = shell.window()
        r = server.wait_report(since=since, page="channel-theme")
        check_equal(r.query.get("theme"), expected, f"window|theme with {env or 'defaults'}")
        check_equal(r.query.get("dark"), str(expected == "dark").lower(),
                    "the page's prefers-color-scheme: dark")

        def drawn():
            colour = window.pixels(400, 300)
            if len(colour) != 1:
                return None
            scale = 257 if max(colour[0]) > 255 else 1  # 16-bit quanta on some builds
            brightness = sum(colour[0]) / 3 / scale
            return colour if (brightness < 80) == (expected == "dark") else None
        wait_for(drawn, 20, f"the page drawn {expected} on the screen", interval=0.3)
        shell.quit()


def test():
    opaque_origins()
    addresses_bounds_and_answers()
    back_forward()
    theme()


if __name__ == "__main__":
    main(test)
