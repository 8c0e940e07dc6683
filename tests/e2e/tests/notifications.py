#!/usr/bin/env python3
"""The application's notifications on the desktop, against a notification service of the
test's own (tools/notification_service.cc) on the session bus.

First with org.freedesktop.Notifications alone: the page reads "granted" with no question,
a click shows a notification that reaches the service with its title, body and the
desktop entry's id; a second of the same tag replaces it; the service's click brings the
minimized window back and the page hears "click"; close() withdraws it. A frame of the
YouTube host, one of the site and a page of the site are answered "denied", their
notifications fail, and nothing of theirs reaches the service. Then, after a restart, with org.gtk.Notifications owned too
(GLib then uses it): still "granted" with no question, AddNotification names the
application id, and the desktop's activation of the notification's action reaches the
page.
"""

import os
import re
import subprocess

from e2e_util import (APP_ID, APP_OBJECT_PATH, PAGE_HEADER_COLOUR, SITE_HOST, WORK_DIR,
                      YOUTUBE_HOST, Shell, TestFailure, check, check_equal, find_windows, log,
                      main, run, server, set_start_page, wait_for)

SERVICE = os.environ.get("HV_E2E_NOTIFICATION_SERVICE", "")
REFUSED = "Sayfanin izin istegi reddedildi: "


class Service:
    """The test's notification service, owning the names given (`fdo`, `gtk`)."""

    def __init__(self, *names):
        check(SERVICE and os.access(SERVICE, os.X_OK),
              "HV_E2E_NOTIFICATION_SERVICE must name tools/notification_service.cc's program")
        self.path = os.path.join(WORK_DIR, f"notifications-{'-'.join(names)}.out")
        with open(self.path, "w") as out:
            self.proc = subprocess.Popen([SERVICE, *names], stdout=out,
                                         stderr=subprocess.STDOUT)
        for name in names:
            bus = {"fdo": "org.freedesktop.Notifications", "gtk": "org.gtk.Notifications"}[name]
            wait_for(lambda: f"owned {bus}" in self.lines(), 10, f"{bus} owned by the test")

    def lines(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read().splitlines()

    def calls(self, method):
        return [l for l in self.lines() if l.startswith(method + " ")]

    def wait_calls(self, method, count, what):
        return wait_for(lambda: (lambda c: c if len(c) >= count else None)(self.calls(method)),
                        15, what)

    def click(self, fdo_id):
        run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
             "--object-path", "/org/freedesktop/Notifications",
             "--method", "app.halvora.test.NotificationService.Click", str(fdo_id), "default"])

    def stop(self):
        self.proc.kill()
        self.proc.wait(10)


def viewable(window_id):
    """Whether the X server shows the window (mapped, with every ancestor mapped)."""
    return "Map State: IsViewable" in run(["xwininfo", "-id", str(window_id)])


def painted(window):
    """Whether the page is on the screen again; a window just restored may refuse to be read
    for a moment."""
    try:
        return window.shows_colour(PAGE_HEADER_COLOUR)
    except TestFailure:
        return False


def loaded(since, window):
    """The application's own page reads "granted" from the start, and asking changes nothing
    and shows no question."""
    report = server.wait_report(since=since, page="notify", event="loaded")
    check_equal(report.query.get("permission"), "granted", "Notification.permission at load")
    window.click_page(300, 690)  # block 3: requestPermission() on a click
    asked = server.wait_report(since=since, page="notify", event="asked")
    check_equal(asked.query.get("answer"), "granted", "requestPermission() on a click")
    check_equal(find_windows("."), [window.id], "no other window (no question)")


# Centres of the frames of /test/notify, in page coordinates.
FRAMES = ((YOUTUBE_HOST, (880, 335)), (SITE_HOST, (880, 615)))


def frames_refused(since, window):
    """A frame of the embedded video host and one of the site, asked on a click, answer
    "denied", and their notifications fail."""
    for host, (x, y) in FRAMES:
        server.wait_report(since=since, host=host, page="notify-frame", event="loaded")
        mark = server.mark()
        window.click_page(x, y)
        asked = server.wait_report(since=mark, host=host, page="notify-frame", event="asked")
        check_equal(asked.query.get("request"), "denied", f"requestPermission() in {host}'s frame")
        server.wait_report(since=mark, host=host, page="notify-frame", event="error")
        check(not server.find(since=mark, host=host, path="/report", event="shown"),
              f"{host}'s frame showed nothing")


def other_host_page(window, shell):
    """A page of another host (the site, in the window) is refused, with a line saying so."""
    mark = server.mark()
    window.click_page(940, 90)  # block 4: the link to the site's page
    server.wait_report(since=mark, host=SITE_HOST, page="notify-frame", event="loaded")
    window.click_page(300, 300)
    asked = server.wait_report(since=mark, host=SITE_HOST, page="notify-frame", event="asked")
    check_equal(asked.query.get("request"), "denied", "requestPermission() on the site's page")
    server.wait_report(since=mark, host=SITE_HOST, page="notify-frame", event="error")
    shell.wait_stderr_line(f"{REFUSED}bildirim https://{SITE_HOST}")


def freedesktop_service():
    service = Service("fdo")
    try:
        set_start_page("/test/notify")
        since = server.mark()
        shell = Shell(name="notify-fdo")
        window = shell.window()
        loaded(since, window)

        window.click_page(300, 90)  # block 0
        first = service.wait_calls("Notify", 1, "the first notification at the service")[0]
        log(first)
        check("'Sahne hazir'" in first and "'Bolum 1 kaydedildi'" in first,
              f"title and body reach the service: {first}")
        check(f"'desktop-entry': <'{APP_ID}'>" in first, f"the desktop entry's id: {first}")
        first_id = int(first.split()[1])
        server.wait_report(since=since, page="notify", event="shown", n="0")

        window.click_page(300, 290)  # block 1: the same tag
        second = service.wait_calls("Notify", 2, "the second notification")[1]
        check("'Bolum 2 kaydedildi'" in second, f"the second body: {second}")
        # WebKit closes the first as it shows the second: withdrawn, then the new one.
        replaced = int(second.split()[1]) == first_id or (
            f"CloseNotification (uint32 {first_id},)" in service.lines())
        check(replaced, f"the second replaces the first (id {first_id}): {service.lines()}")

        # close() withdraws it.
        second_id = int(second.split()[1])
        window.click_page(300, 490)  # block 2
        wait_for(lambda: f"CloseNotification (uint32 {second_id},)" in service.lines(), 15,
                 "the notification withdrawn by close()")

        # A click on a new one brings the minimized window back and reaches the page.
        window.click_page(300, 90)
        third = service.wait_calls("Notify", 3, "the third notification")[2]
        run(["xdotool", "windowminimize", "--sync", str(window.id)])
        wait_for(lambda: not viewable(window.id), 10, "the window minimized")
        mark = server.mark()
        service.click(int(third.split()[1]))
        clicked = server.wait_report(since=mark, page="notify", event="clicked")
        check_equal(clicked.query.get("n"), "2", "the notification clicked")
        wait_for(lambda: viewable(window.id), 10, "the window back on the screen")
        wait_for(lambda: painted(window), 20, "the page drawn again", interval=0.2)

        frames_refused(since, window)
        other_host_page(window, shell)
        shown_titles = " ".join(service.calls("Notify"))
        check("Cerceveden" not in shown_titles, "no other origin's notification reached the service")
        shell.quit()
    finally:
        service.stop()


def gtk_service():
    service = Service("fdo", "gtk")
    try:
        set_start_page("/test/notify")
        since = server.mark()
        shell = Shell(name="notify-gtk")
        window = shell.window()
        loaded(since, window)

        window.click_page(300, 90)
        added = service.wait_calls("AddNotification", 1, "AddNotification at the service")[0]
        log(added)
        check(f"('{APP_ID}', 'hv-tag-" in added, f"the application id and the tag's id: {added}")
        check("'Sahne hazir'" in added and "'Bolum 1 kaydedildi'" in added, f"title, body: {added}")
        check(not service.calls("Notify"), "GLib chose org.gtk.Notifications")
        target = re.search(r"'default-action-target': <'([^']+)'>", added)
        action = re.search(r"'default-action': <'app\.([^']+)'>", added)
        check(target and action, f"a default action with a target: {added}")

        mark = server.mark()
        # What the desktop does on a click: the application's action, over the bus.
        run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", APP_OBJECT_PATH,
             "--method", "org.freedesktop.Application.ActivateAction", action.group(1),
             f"[<'{target.group(1)}'>]", "{}"])
        server.wait_report(since=mark, page="notify", event="clicked", n="0")
        shell.quit()
    finally:
        service.stop()


def test():
    freedesktop_service()
    gtk_service()


if __name__ == "__main__":
    main(test)
