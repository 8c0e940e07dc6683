#!/usr/bin/env python3
"""The shell's own page in place of a load that failed, for each reason, on the production
binary:

- no network (no default route, the application unreachable): "İnternet bağlantısı yok",
  one line "Sayfa yuklenemedi, baglanti bekleniyor: "; the network coming back (and the
  server with it) brings the page back;
- the network is there but the server does not answer: "Halvora'ya ulaşılamıyor", one
  line "Uygulamaya ulasilamadi, yeniden denenecek: " however many retries fail; the
  retries wait 2 s, then 4 s; the server answering again alone brings the page back;
- a certificate nobody vouches for on the application host: "Bağlantı güvenli değil", a
  line saying so (not "waiting for the connection"), no automatic retry; Tab then Enter
  tries again (another handshake, the page again), so does Reload, and, once the certificate is trusted
  again, loads the page; not one request is ever sent over the untrusted certificate;
- the web content process killed three times in quick succession: "Sayfa art arda
  kapandı"; Tab then Enter loads the page;
- under an English desktop language and a dark theme, an address that cannot be reached with quotes and
  angle brackets in it: the English words, the address shown as text exactly as WebKit
  holds it (percent-encoded where the URL standard says so, the apostrophe raw), on a dark
  background (light on the light desktop).
Each page is saved as a screenshot; its text is read from the clipboard after Select All
and Copy. Nothing is handed to the system's handlers.
"""

import ctypes
import ctypes.util
import json
import os
import signal
import ssl
import time
import urllib.parse
import urllib.request

from e2e_util import (APP_HOST, APP_ORIGIN, CA_BUNDLE, OUTSIDE_HOST, PROJECTS_PATH, Shell,
                      check, check_equal, log, main, recorder, run, screenshot, server,
                      set_start_page, wait_for)

WAITING_LINE = "Sayfa yuklenemedi, baglanti bekleniyor: "
UNREACHABLE_LINE = "Uygulamaya ulasilamadi, yeniden denenecek: "
NOT_SECURE_LINE = "Guvenli baglanti kurulamadi, sayfa gosterilmedi: "
CRASHING_LINE = "Sayfa art arda kapandi, hata sayfasi gosterildi: "
FIRST_PAGE = APP_ORIGIN + PROJECTS_PATH
# The page's background, light or dark after the desktop's choice.
LIGHT_BACKGROUND = (0xf6, 0xf7, 0xfb)
DARK_BACKGROUND = (0x1c, 0x1f, 0x26)


def control(name, **query):
    """A control path of the test application, through a host whose certificate never
    changes."""
    context = ssl.create_default_context(cafile=CA_BUNDLE)
    url = f"https://{OUTSIDE_HOST}/__e2e/{name}?" + urllib.parse.urlencode(query)
    return urllib.request.urlopen(url, context=context, timeout=10).read()


def untrusted_stats():
    return json.loads(control("untrusted-stats"))


def lines(shell, prefix):
    return [line for line in shell.stderr_lines() if line.startswith(prefix)]


def first_page_requests(since=0):
    return [r for r in server.requests()[since:] if r.path == PROJECTS_PATH]


def tries_since(since):
    """Tries of the first page: the network stack sends a request again at once when a
    kept-alive connection closes unanswered; that is one try."""
    tries = []
    for request in first_page_requests(since):
        if not tries or request.time - tries[-1].time > 0.5:
            tries.append(request)
    return tries


# --- the clipboard, read through libX11 ---------------------------------------------------

class _SelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", _SelectionEvent),
                ("pad", ctypes.c_long * 24)]


_SELECTION_NOTIFY = 31


def clipboard_text(timeout=3):
    """The CLIPBOARD selection as UTF-8 text, or None."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    check(display, "cannot open the X display")
    try:
        window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1,
                                         0, 0, 0)
        clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
        utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
        prop = x11.XInternAtom(display, b"HV_E2E_CLIPBOARD", 0)
        x11.XConvertSelection(display, clipboard, utf8, prop, window, 0)
        x11.XFlush(display)
        event = _Event()
        deadline = time.monotonic() + timeout
        while True:
            if x11.XPending(display):
                x11.XNextEvent(display, ctypes.byref(event))
                if event.type == _SELECTION_NOTIFY:
                    break
            elif time.monotonic() > deadline:
                return None
            else:
                time.sleep(0.01)
        if event.xselection.property == 0:
            return None
        kind, size_format = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x11.XGetWindowProperty(display, window, prop, 0, 1 << 20, 1, 0, ctypes.byref(kind),
                               ctypes.byref(size_format), ctypes.byref(count),
                               ctypes.byref(after), ctypes.byref(data))
        if not data:
            return None
        text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
        x11.XFree(data)
        return text
    finally:
        x11.XCloseDisplay(display)


def page_text(window):
    window.key("ctrl+a")
    window.key("ctrl+c")
    return clipboard_text() or ""


def wait_page(window, name, *texts, timeout=20):
    """Waits until the page's text holds every one of `texts`; saves a screenshot."""
    text = wait_for(lambda: (lambda t: t if all(x in t for x in texts) else None)(
        page_text(window)), timeout, f"the page holding {texts}")
    log(f"{name}: {text!r}")
    window.click(40, 600)  # on blank page: the selection goes, nothing is followed
    screenshot(name)
    return text


def background(window):
    """The page's colour on a blank spot, 8 bits a channel (the screen reader may give 16)."""
    pixel = window.pixels(40, 600)[0]
    return tuple(v // 257 for v in pixel) if max(pixel) > 255 else pixel


def press_try_again(window):
    window.key("Tab")
    window.key("Return")


# --- the reasons --------------------------------------------------------------------------

def offline(shell, window):
    # No default route: the system reports no network.
    check(not run(["ip", "route", "show", "default"]).strip(), "a default route already")
    wait_page(window, "error-offline", "İnternet bağlantısı yok", "Tekrar dene", FIRST_PAGE)
    check_equal(background(window), LIGHT_BACKGROUND, "the page's background")
    check_equal(len(lines(shell, WAITING_LINE)), 1, "lines saying the page waits for the network")

    # The server answers again, the network returns: the page comes back.
    control("unreachable", on=0)
    since = server.mark()
    back = time.time()
    run(["ip", "route", "add", "default", "dev", "lo"])
    report = server.wait_report(since=since, page="projeler", event="loaded", timeout=15)
    log(f"page back {report.time - back:.2f} s after the network")


def unreachable(shell, window):
    # The network is there but the server does not answer: tried again after 2 s, then
    # after 4 s, with one line in all.
    control("unreachable", on=1)
    since = server.mark()
    window.key("ctrl+r")
    tries = wait_for(lambda: (lambda r: r if len(r) >= 3 else None)(tries_since(since)),
                     20, "three tries of the first page")
    gaps = [round(b.time - a.time, 2) for a, b in zip(tries, tries[1:3])]
    log(f"waits between the tries: {gaps} s")
    check(1.8 <= gaps[0] <= 3 and 3.8 <= gaps[1] <= 5.5, f"the waits are not 2 s then 4 s: {gaps}")
    wait_page(window, "error-unreachable", "Halvora'ya ulaşılamıyor", "Tekrar dene", FIRST_PAGE)
    check_equal(len(lines(shell, UNREACHABLE_LINE)), 1, "lines saying the server is unreachable")

    # The server answers again: the page comes back by itself within the next wait (8 s).
    back = time.time()
    control("unreachable", on=0)
    report = server.wait_report(since=since, page="projeler", event="loaded", timeout=12)
    log(f"page back {report.time - back:.2f} s after the server")
    check_equal(len(lines(shell, UNREACHABLE_LINE)), 1, "lines saying the server is unreachable")


def untrusted_certificate(shell, window):
    control("untrusted", on=1)
    window.key("ctrl+r")
    wait_page(window, "error-insecure", "Bağlantı güvenli değil", "Tekrar dene", FIRST_PAGE)
    line = lines(shell, NOT_SECURE_LINE)
    check_equal(len(line), 1, "lines saying the connection is not secure")
    log(f"stderr: {line[0]}")
    check_equal(len(lines(shell, WAITING_LINE)), 1,
                "lines saying the page waits for the network (the offline one only)")
    offered = untrusted_stats()["handshakes"]
    check(offered >= 1, "the untrusted certificate was never offered")

    # No retry by itself: a back-off would have tried again within 2 s.
    time.sleep(3)
    check_equal(untrusted_stats()["handshakes"], offered, "handshakes without the user")

    # The button tries again, over the same refusal.
    press_try_again(window)
    wait_for(lambda: untrusted_stats()["handshakes"] > offered, 10, "a handshake for the button")
    wait_for(lambda: len(lines(shell, NOT_SECURE_LINE)) == 2, 10, "a second line")
    wait_page(window, "error-insecure-again", "Bağlantı güvenli değil")

    # Reload on the page loads the failed address again, not the page itself.
    offered = untrusted_stats()["handshakes"]
    window.key("ctrl+r")
    wait_for(lambda: untrusted_stats()["handshakes"] > offered, 10, "a handshake for Reload")
    wait_for(lambda: len(lines(shell, NOT_SECURE_LINE)) == 3, 10, "a third line")

    # Trusted again: the button brings the page back.
    since = server.mark()
    control("untrusted", on=0)
    press_try_again(window)
    server.wait_report(since=since, page="projeler", event="loaded", timeout=15)
    check_equal(untrusted_stats()["requests"], 0, "requests sent over the untrusted certificate")


def web_processes(shell):
    found = []
    for pid in shell.descendants():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def repeated_crash(shell, window):
    for n in range(3):
        since = server.mark()
        pid = wait_for(lambda: web_processes(shell), 15, "a web content process")[0]
        os.kill(pid, signal.SIGKILL)
        if n < 2:
            server.wait_report(since=since, page="projeler", event="loaded", timeout=30)
    wait_page(window, "error-crashing", "Sayfa art arda kapandı", "Tekrar dene", FIRST_PAGE)
    check_equal(lines(shell, CRASHING_LINE), [CRASHING_LINE + FIRST_PAGE], "crash page lines")
    since = server.mark()
    press_try_again(window)
    server.wait_report(since=since, page="projeler", event="loaded", timeout=30)


def english_and_hostile_address():
    path = "/test/gone/<b>'\"?q=<i>\"'"
    # As WebKit holds it: <, > and " percent-encoded in the path, ' too in the query.
    shown = APP_ORIGIN + "/test/gone/%3Cb%3E'%22?q=%3Ci%3E%22%27"
    set_start_page(path)
    shell = Shell(name="english", env={"LANGUAGE": "en_US", "GTK_THEME": "Adwaita:dark"})
    window = shell.window()
    text = wait_page(window, "error-english-dark", "Halvora cannot be reached", "Try again",
                     shown)
    check("<b>" not in text and "Halvora'ya" not in text, f"unexpected text: {text!r}")
    check_equal(background(window), DARK_BACKGROUND, "the page's background on a dark desktop")
    shell.quit()


def test():
    control("unreachable", on=1)
    shell = Shell()
    window = shell.window()
    offline(shell, window)
    untrusted_certificate(shell, window)
    repeated_crash(shell, window)
    unreachable(shell, window)  # long after the network's return has settled
    check(shell.running(), "the program ended")
    shell.quit()
    english_and_hostile_address()
    check_equal(recorder.lines(), [], "addresses handed to the system's handlers")
    check(all(r.host == APP_HOST for r in server.requests()),
          "a host other than the application's was asked for")


if __name__ == "__main__":
    main(test)
