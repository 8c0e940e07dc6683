#!/usr/bin/env python3
"""Every permission request a page makes gets the permission table's answer.

On the application's page: navigator.permissions.query() reads notifications "granted"
from the start and the location, the microphone and the camera "prompt"; pointer lock is allowed with no
question; the location is asked in a window modal to the main one, refused from the
keyboard (Escape): the page gets error 1 and one line names the refusal; after a reload a
second request is refused without a question, with its own line; reading what another program copied is
asked, allowed from the keyboard (Tab, Enter), and not asked again in the run.

What this machine cannot produce: the microphone, the camera and display capture (no
capture device and no screen-cast portal: WebKit fails them before asking), device names
(no device to name), media key systems (WebKitGTK's encrypted media is off unless a program
turns it on) and website data access (WebKit grants a frame its cookies itself while it
does not block third-party cookies). Their rows are held by the unit tests.
"""

from e2e_util import (APP_HOST, Shell, Window, answer_dialog, check, check_equal, find_windows, log,
                      main, server, set_start_page, wait_for)

QUESTION_TITLE = "^İzin isteği$"
REFUSED = "Sayfanin izin istegi reddedildi: "
REFUSED_BY_USER = "Kullanici izin vermedi: "

# Centres of the blocks of /test/permissions, in page coordinates.
LOCATION, POINTER, CLIPBOARD = (300, 90), (940, 90), (940, 290)


def outcome(since, kind):
    return server.wait_report(since=since, page="permissions", event="outcome", kind=kind).query


def question(window):
    """The question window, once it is on the screen, modal to `window`."""
    found = wait_for(lambda: find_windows(QUESTION_TITLE), 15, "the permission question")
    check_equal(len(found), 1, "one question at a time")
    asked = Window(found[0])
    check_equal(asked.transient_for(), window.id, "the question belongs to the main window")
    check("_NET_WM_STATE_MODAL" in asked.net_wm_state(), "the question is modal")
    return asked


def no_question():
    check_equal(find_windows(QUESTION_TITLE), [], "no question")


def test():
    set_start_page("/test/permissions")
    since = server.mark()
    shell = Shell(name="permissions")
    window = shell.window()
    loaded = server.wait_report(since=since, page="permissions", event="loaded").query
    check_equal({k: loaded.get(k) for k in ("geolocation", "microphone", "camera",
                                             "notifications")},
                {"geolocation": "prompt", "microphone": "prompt", "camera": "prompt",
                 "notifications": "granted"}, "navigator.permissions.query() before asking")

    # Allowed without a word.
    mark = server.mark()
    window.click_page(*POINTER)
    check_equal(outcome(mark, "pointer").get("detail"), "locked", "pointer lock")
    no_question()

    # Asked, refused from the keyboard, then refused for the rest of the run.
    mark = server.mark()
    window.click_page(*LOCATION)
    asked = question(window)
    answer_dialog(asked.id, [("key", "Escape")], lambda: not find_windows(QUESTION_TITLE),
                  "Escape refuses")
    got = outcome(mark, "location")
    check_equal((got.get("ok"), got.get("code")), ("0", "1"), "location refused by the user")
    shell.wait_stderr_line(f"{REFUSED_BY_USER}konum https://{APP_HOST}")
    # The answer lasts for the run: after a reload (WebKit forgets it with the document) the
    # request is refused without a question.
    mark = server.mark()
    window.key("ctrl+r")
    server.wait_report(since=mark, page="permissions", event="loaded")
    window.click_page(*LOCATION)
    got = outcome(mark, "location")
    check_equal((got.get("ok"), got.get("code")), ("0", "1"), "location refused again")
    no_question()
    shell.wait_stderr_line(f"{REFUSED}konum https://{APP_HOST}")

    # Asked, allowed from the keyboard, then allowed for the rest of the run.
    mark = server.mark()
    window.click_page(*CLIPBOARD)
    asked = question(window)
    answer_dialog(asked.id, [("key", "Tab"), ("key", "Return")],
                  lambda: not find_windows(QUESTION_TITLE), "Tab, Enter allows")
    got = outcome(mark, "clipboard")
    log(f"clipboard: {got}")
    check_equal(got.get("ok"), "1", "the clipboard read once allowed")
    mark = server.mark()
    window.click_page(*CLIPBOARD)
    check_equal(outcome(mark, "clipboard").get("ok"), "1", "allowed again, without a question")
    no_question()
    check(not any("pano" in line for line in shell.stderr_lines()), "no refusal line for it")
    shell.quit()


if __name__ == "__main__":
    main(test)
