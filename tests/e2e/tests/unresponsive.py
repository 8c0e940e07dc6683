#!/usr/bin/env python3
"""A page that stops answering is noticed, told to the user and recovered.

/test/hang runs a script that never ends after a click on its block 0.
- The question "Sayfa yanıt vermiyor" appears beside the window within 15 s of the hang,
  with one line on standard error.
- Wait (Alt+B): the question goes away and comes back while the page still hangs.
- Reload (Alt+Y): the page's process is ended and the page is back within 5 s; it answers
  a click again.
- Ctrl+R in the window, the question not answered: the same, within 5 s.
- A page busy for 20 s after a click: the question appears, and goes away by itself once the
  page answers again (no reload).
- Quit while the page hangs: status 0 within the close's bound.
"""

import time

from e2e_util import QUIT_ACTION, activate_action, check, check_equal, find_windows, log, \
    main, run, server, wait_for, wait_no_window
from navigation import block_centre, start_on

HANG_PATH = "/test/hang"
QUESTION = "^Sayfa yanıt vermiyor$"
ASKED_LINE = "Sayfa yanit vermiyor, kullaniciya soruldu: https://"
RESTART_LINE = "Yanit vermeyen sayfanin sureci sonlandirildi, sayfa yeniden yukleniyor: https://"


def hang(window):
    """Clicks the block that hangs the page; returns the time of the click."""
    since = server.mark()
    clicked = time.time()
    window.click_page(*block_centre(0))
    server.wait_report(since=since, page="hang", event="hanging")
    return clicked


def wait_question(hung_at, what):
    question = wait_for(lambda: (find_windows(QUESTION) or [None])[0], 25, f"the question ({what})")
    after = time.time() - hung_at
    log(f"question ({what}) {after:.1f} s after the hang")
    check(after <= 15, f"the question ({what}) came {after:.1f} s after the hang, not within 15 s")
    return question


def press_in(window_id, keys):
    run(["xdotool", "windowactivate", "--sync", str(window_id)], check_status=False)
    run(["xdotool", "key", "--clearmodifiers", keys])


def answer_in_question(question, keys, done, what):
    """Presses `keys` in the question until `done()` holds (a window just mapped may miss
    the first key)."""
    for _ in range(4):
        press_in(question, keys)
        try:
            return wait_for(done, 3, what)
        except AssertionError:
            log(f"{what}: the key had no effect, pressing it again")
    raise AssertionError(f"{what}: the question never acted on {keys}")


def check_back(window, since, started, what):
    """The page loaded again within 5 s of `started` and answers a click."""
    back = server.wait_report(since=since, page="hang", event="loaded", timeout=15)
    took = back.time - started
    log(f"{what}: page back {took:.2f} s after the request")
    check(took <= 5, f"{what}: the page came back {took:.2f} s after the request, not within 5 s")
    answered = server.mark()
    window.click_page(*block_centre(1))
    server.wait_report(since=answered, page="hang", event="answered", timeout=10)


def restart_lines(shell):
    return [line for line in shell.stderr_lines() if line.startswith(RESTART_LINE)]


def test():
    shell, window = start_on(HANG_PATH, "unresponsive", "hang")

    # Asked, then Wait: asked again while it still hangs.
    hung_at = hang(window)
    question = wait_question(hung_at, "first")
    check(any(line.startswith(ASKED_LINE) for line in shell.stderr_lines()),
          "no line on standard error for the question")
    answer_in_question(question, "alt+b", lambda: not find_windows(QUESTION), "Wait")
    waited = time.time()
    again = wait_for(lambda: (find_windows(QUESTION) or [None])[0], 25, "the question again")
    log(f"asked again {time.time() - waited:.1f} s after Wait")
    check_equal(restart_lines(shell), [], "restarts after Wait")

    # Reload from the question.
    since = server.mark()
    started = time.time()
    answer_in_question(again, "alt+y", lambda: not find_windows(QUESTION), "Reload")
    check_back(window, since, started, "Reload from the question")
    check_equal(len(restart_lines(shell)), 1, "restart lines after Reload")

    # Ctrl+R in the window, the question left unanswered.
    hung_at = hang(window)
    wait_question(hung_at, "before Ctrl+R")
    since = server.mark()
    started = time.time()
    window.key("ctrl+r")
    check_back(window, since, started, "Ctrl+R")
    wait_no_window(QUESTION, 5)
    check_equal(len(restart_lines(shell)), 2, "restart lines after Ctrl+R")

    # Busy for a while: asked, and the question goes by itself when the page answers.
    since = server.mark()
    clicked = time.time()
    window.click_page(*block_centre(2))
    server.wait_report(since=since, page="hang", event="slow")
    wait_question(clicked, "busy page")
    wait_no_window(QUESTION, 20)
    log(f"the question went by itself {time.time() - clicked:.1f} s after the click")
    answered = server.mark()
    window.click_page(*block_centre(1))
    server.wait_report(since=answered, page="hang", event="answered", timeout=10)
    check_equal(len(restart_lines(shell)), 2, "restart lines after the busy page answered")
    check_equal([r.target for r in server.pages(since)], [], "pages loaded for the busy page")

    # Quit while the page hangs.
    hang(window)
    time.sleep(4)  # WebKit has noticed by now
    started = time.time()
    activate_action(QUIT_ACTION)
    shell.check_exit(0, timeout=10, what="exit status after Quit")
    log(f"Quit took {time.time() - started:.2f} s")
    check(not any("kapandi" in line for line in shell.stderr_lines()),
          "the page's process was reported as crashed")


if __name__ == "__main__":
    main(test)
