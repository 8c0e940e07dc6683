#!/usr/bin/env python3
"""Printing through the page bridge.

- A page that calls window.print() as it loads and stays: exactly one print dialog opens,
  transient for the main window; the page saw the print signal as its title right after the
  call and its own title again afterwards, with __hvPrintTitle holding its own title; after
  the dialog is cancelled (Escape) no second one appears.
- window.print() on a click, five times: each time exactly one dialog, attached to the main
  window, that appears only after the page's own title is back (the page watches its title
  every 5 ms and reports the moment); none after Escape. Prints the time from the call to the
  dialog (median of the five).
- window.print() in a same-origin frame opens no dialog and leaves the top page's title.
- Two calls in a row (the second while the title is still the signal) and a third 50 ms
  later: __hvPrintTitle keeps the page's own title, never the signal, and the title ends as
  the page's own.
"""

import functools
import statistics

from e2e_util import (PRINT_DIALOG_TITLE, PRINT_SIGNAL, Shell, cancel_dialog, check,
                      check_equal, find_windows, log, main, run, server, set_start_page, wait_for,
                      wait_no_window, watch_windows)
from x11_probe import X11Probe

DIALOG = f"^{PRINT_DIALOG_TITLE}$"
CLICK_TITLE = "Tiklayip yazdir"


def wait_dialog(main_window, timeout=15):
    """Waits for the print dialog; returns (window id, wall-clock time it was first on the
    screen, to a few milliseconds). Checks that it is the only one and that it belongs to
    the main window."""
    seen = _probe().wait_viewable(DIALOG, timeout)
    check(seen is not None, f"no print dialog on the screen within {timeout} s")
    found = wait_for(lambda: find_windows(DIALOG), 5, "the print dialog's window")
    check_equal(len(found), 1, "print dialogs on the screen")
    dialog = found[0]
    transient = run(["xprop", "-id", str(dialog), "WM_TRANSIENT_FOR"], check_status=False)
    check(f"0x{main_window.id:x}" in transient,
          f"the print dialog is not transient for the main window 0x{main_window.id:x}: "
          f"{transient.strip()}")
    return dialog, seen


@functools.cache
def _probe():
    return X11Probe()


def cancel(dialog):
    cancel_dialog(dialog)
    wait_no_window(DIALOG, timeout=10)


def no_dialog_until(until, what):
    most = watch_windows(DIALOG, until)
    check_equal(most, 0, f"print dialogs {what}")


def print_on_load(shell, window):
    dialog, _ = wait_dialog(window, timeout=30)
    called = server.wait_report(page="print", event="called")
    check_equal(called.query.get("before"), "Yazdirma sayfasi", "title before window.print()")
    check_equal(called.query.get("title"), PRINT_SIGNAL, "title right after window.print()")
    cancel(dialog)
    no_dialog_until(lambda: server.find(page="print", event="after"),
                    "after the one of the print on load was cancelled")
    after = server.wait_report(page="print", event="after")
    check_equal(after.query.get("title"), "Yazdirma sayfasi", "title 1.5 s after window.print()")
    check_equal(after.query.get("saved"), "Yazdirma sayfasi", "__hvPrintTitle")


def print_on_click(window, top, rounds=5):
    delays = []
    for n in range(1, rounds + 1):
        since = server.mark()
        window.click(300, top + 90)
        dialog, seen = wait_dialog(window)
        printed = server.wait_report(since=since, page="print-click", event="printed", n=n)
        q = printed.query
        check_equal(q.get("signalled"), "true", "the title right after the call was the signal")
        check_equal(q.get("title"), CLICK_TITLE, "title once back")
        check_equal(q.get("saved"), CLICK_TITLE, "__hvPrintTitle")
        check_equal(q.get("seq"), str(n), "__hvPrintSeq")
        called_ms, back_ms, seen_ms = int(q["called"]), int(q["back"]), seen * 1000
        check(back_ms <= seen_ms,
              f"round {n}: the print dialog was on the screen {back_ms - seen_ms:.0f} ms "
              "before the page's own title was back")
        delays.append(seen_ms - called_ms)
        log(f"round {n}: title back {back_ms - called_ms} ms, dialog seen "
            f"{seen_ms - called_ms:.0f} ms after window.print()")
        cancel(dialog)
        no_dialog_until(lambda: server.find(since=since, page="print-click", event="settled",
                                            n=n),
                        f"after the dialog of round {n} was cancelled")
    log(f"window.print() to print dialog on the screen: median {statistics.median(delays):.0f} ms "
        f"over {len(delays)} calls (min {min(delays):.0f}, max {max(delays):.0f})")
    return n


def print_in_frame(window, top):
    since = server.mark()
    window.click(300, top + 290)
    called = server.wait_report(since=since, page="print-frame", event="called")
    check_equal(called.query.get("error"), "", "error from window.print() in the frame")
    no_dialog_until(lambda: server.find(since=since, page="print-frame", event="after"),
                    "after window.print() in a same-origin frame")
    after = server.wait_report(since=since, page="print-frame", event="after")
    for report in (called, after):
        check_equal(report.query.get("top_title"), CLICK_TITLE,
                    "top page's title around the frame's window.print()")


def print_twice(window, top, n):
    since = server.mark()
    window.click(300, top + 490)
    # Each print request may open its dialog; cancel whatever comes until the page settles.
    dialogs = 0

    cancelled = set()

    def settle():
        for dialog in find_windows(DIALOG):
            cancelled.add(dialog)
            cancel_dialog(dialog)
        return server.find(since=since, page="print-click", event="settled", n=n)
    wait_for(settle, 30, "the page to settle after printing twice", interval=0.05)
    dialogs = len(cancelled)
    wait_no_window(DIALOG, timeout=10)
    check(dialogs >= 1, "no print dialog opened for the double print")
    twice = server.wait_report(since=since, page="print-click", event="twice", n=n)
    check_equal(twice.query.get("title"), PRINT_SIGNAL, "title right after two calls")
    check_equal(twice.query.get("saved"), CLICK_TITLE,
                "__hvPrintTitle after a second call while the title was the signal")
    again = server.wait_report(since=since, page="print-click", event="twice-again", n=n)
    check_equal(again.query.get("saved"), CLICK_TITLE,
                "__hvPrintTitle after a third call 50 ms later")
    settled = server.wait_report(since=since, page="print-click", event="settled", n=n)
    check_equal(settled.query.get("title"), CLICK_TITLE, "title once the page settled")
    check_equal(settled.query.get("saved"), CLICK_TITLE, "__hvPrintTitle once the page settled")
    log(f"double print: {dialogs} dialog(s) cancelled")


def test():
    set_start_page("/test/print?next=/test/print-click")
    shell = Shell()
    window = shell.window()
    print_on_load(shell, window)
    server.wait_report(page="print-click", event="loaded")
    top = window.page_top()
    n = print_on_click(window, top)
    print_in_frame(window, top)
    print_twice(window, top, n + 1)


if __name__ == "__main__":
    main(test)
