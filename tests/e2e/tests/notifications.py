#!/usr/bin/env python3
"""The application's notifications on the desktop, against a notification service of the
test's own (tools/notification_service.cc) on the session bus.

First with org.freedesktop.Notifications alone: the page reads "granted" with no question,
a click shows a notification that reaches the service with its title, body and the
desktop entry's id; a second of the same tag replaces it; the service's click brings the
minimized window back and the page hears "click"; close() withdraws it. A frame of the
YouTube host and one of another host read "denied", their notifications fail, and nothing
of theirs reaches the service. Then, after a restart, with org.gtk.Notifications owned too
(GLib then uses it): still "granted" with no question, AddNotification names the
application id, and the desktop's activation of the notification's action reaches the
page.
"""

import os
import re
import subprocess

from e2e_util import (APP_HOST, APP_ID, APP_OBJECT_PATH, OUTSIDE_HOST, WORK_DIR, YOUTUBE_HOST, Shell,
                      check, check_equal, log, main, run, server, set_start_page, wait_for)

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


def visible(window_id):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Halvora$"],
                         capture_output=True, text=True, timeout=10).stdout
    return str(window_id) in out.split()


def loaded(since):
    report = server.wait_report(since=since, page="notify", event="loaded")
    check_equal((report.query.get("permission"), report.query.get("request")),
                ("granted", "granted"), "the application's own page, with no question")


def frames_refused(since, shell):
    for host in (YOUTUBE_HOST, OUTSIDE_HOST):
        asked = server.wait_report(since=since, host=host, page="notify-frame", event="asked")
        check_equal(asked.query.get("request"), "denied", f"requestPermission() in {host}'s frame")
        server.wait_report(since=since, host=host, page="notify-frame", event="error")
        check(not server.find(since=since, host=host, path="/report", event="shown"),
              f"{host}'s frame showed nothing")
    # The embedded host reads "denied" from the start; the other asked and was refused.
    youtube = server.wait_report(since=since, host=YOUTUBE_HOST, event="asked")
    check_equal(youtube.query.get("permission"), "denied", "the embedded host before asking")
    shell.wait_stderr_line(f"{REFUSED}bildirim https://{APP_HOST}")


def freedesktop_service():
    service = Service("fdo")
    try:
        set_start_page("/test/notify")
        since = server.mark()
        shell = Shell(name="notify-fdo")
        window = shell.window()
        loaded(since)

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
        replaced = int(second.split()[1]) == first_id or any(
            re.match(rf"CloseNotification \(uint32 {first_id},\)", l)
            for l in service.lines())
        check(replaced, f"the second replaces the first (id {first_id}): {service.lines()}")

        # The click brings a minimized window back and reaches the page.
        run(["xdotool", "windowminimize", "--sync", str(window.id)])
        wait_for(lambda: not visible(window.id), 10, "the window minimized")
        mark = server.mark()
        service.click(int(second.split()[1]))
        clicked = server.wait_report(since=mark, page="notify", event="clicked")
        check_equal(clicked.query.get("n"), "1", "the notification clicked")
        wait_for(lambda: visible(window.id), 10, "the window back on the screen")

        # close() withdraws it.
        closes = len(service.calls("CloseNotification"))
        window.click_page(300, 490)  # block 2
        service.wait_calls("CloseNotification", closes + 1, "the notification withdrawn")

        frames_refused(since, shell)
        shown_titles = " ".join(service.calls("Notify"))
        check("Cerceveden" not in shown_titles, "no frame's notification reached the service")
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
        loaded(since)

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
        frames_refused(since, shell)
        shell.quit()
    finally:
        service.stop()


def test():
    freedesktop_service()
    gtk_service()


if __name__ == "__main__":
    main(test)
