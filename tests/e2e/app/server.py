#!/usr/bin/env python3
"""The test application: a stand-in for the remote Halvora application.

It serves, over HTTPS on the production host names, what the shell relies on from the
remote application (the remote-application contract): the projects page "/projeler", the
root "/", files to download under "/api/", pages that test the page bridge, printing,
navigation and the menu, plus the few pages of the other hosts the tests need (the site,
the video embed hosts, the Supabase project host and one host outside the in-window list).

Every request is written to the request log as one line, flushed at once:

    <unix time, ms> <host> <method> <path with query>

The host is the Host header, lower-cased, without a port. Requests under "/__e2e/" are the
harness's own (readiness check, one-shot start redirect) and are not logged, so the log shows
exactly what the shell and its pages asked for.

Python 3 standard library only.
"""

import argparse
import html
import http.server
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

from channel_edge_pages import EDGE_SUITES, channel_edge_route

HTML_TYPE = "text/html; charset=utf-8"

# Shared by every page: report(fields) sends the fields to "/report" on the page's own host,
# where they land in the request log as the query string.
COMMON_SCRIPT = r"""
function report(fields) {
  var q = new URLSearchParams(fields).toString();
  return fetch('/report?' + q, {cache: 'no-store'}).catch(function () {
    new Image().src = '/report?' + q + '&via=img';
  });
}
function isNative(fn) {
  return typeof fn === 'function' && /\[native code\]/.test(Function.prototype.toString.call(fn));
}
"""

STYLE = """
html, body { margin: 0; padding: 0; font: 16px sans-serif; background: #f6f7fb; color: #1c2333; }
/* The tests look for this header colour to know that a page is on the screen. */
h1 { margin: 0; padding: 16px 24px; font-size: 24px; background: #2b4acb; color: #fff; }
.card { display: inline-block; width: 220px; height: 120px; margin: 16px 0 0 24px; padding: 12px;
        background: #fff; border: 1px solid #c9d0e3; border-radius: 8px; vertical-align: top; }
.block { position: absolute; width: 600px; height: 180px; display: flex;
         align-items: center; justify-content: center; font-size: 22px;
         background: #dfe6ff; border: 2px solid #2b4acb; box-sizing: border-box; }
iframe { width: 480px; height: 270px; border: 1px solid #888; }
"""


def page(title, body="", script=""):
    return (
        "<!doctype html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title><style>{STYLE}</style></head>"
        f"<body>{body}<script>{COMMON_SCRIPT}{script}</script></body></html>\n"
    )


def block(n, inner, attrs=""):
    """Block N: a large, absolutely placed element, so that a test can click it at known
    coordinates. Blocks stand in two columns of four: the centre of block N is at
    x = 300 + 640 * (N // 4), y = 90 + 200 * (N % 4) in the page."""
    left, top = 640 * (n // 4), 200 * (n % 4)
    return f'<div class="block" style="left:{left}px;top:{top}px"{attrs}>{inner}</div>'


# ---------------------------------------------------------------------------------------
# Pages of the application host. Each takes the parsed query (dict of lists) and the
# server configuration and returns (status, headers, body bytes) or an HTML string.


def app_projects(q, cfg):
    cards = "".join(
        f'<div class="card"><b>Proje {n}</b><p>Senaryo taslagi</p></div>' for n in range(1, 7)
    )
    return page("Projeler", f"<h1>Projeler</h1>{cards}",
                "report({page: 'projeler', event: 'loaded'});")


def app_root(q, cfg):
    return page("Halvora Kok", "<h1>Halvora</h1><p>Kok sayfa</p>",
                "report({page: 'root', event: 'loaded'});")


# The links of /test/links, one per block, in block order: (id, address).
def link_targets(cfg):
    return [
        ("outside", f"https://{cfg.outside_host}/x?from=links"),
        ("mail", "mailto:destek@halvora.com?subject=Merhaba"),
        ("http-app", f"http://{cfg.app_host}/projeler"),
        ("port", f"https://{cfg.app_host}:8443/projeler"),
        ("subdomain", f"https://x.{cfg.app_host}/projeler"),
        ("deep-link", "halvora:projeler/42"),
        ("tel", "tel:+905551112233"),
        ("site", f"https://{cfg.site_host}/?from=links"),
    ]


def app_links(q, cfg):
    body = "".join(
        block(n, f'<a id="{html.escape(i)}" href="{html.escape(href)}">{html.escape(i)}</a>')
        for n, (i, href) in enumerate(link_targets(cfg)))
    # Clicking anywhere in a block follows its link, so a click at the block's centre counts.
    # Every click is reported with a serial number, so a later click shows that the page that
    # took the earlier one is still the same document.
    script = """
var clicks = 0;
document.querySelectorAll('.block').forEach(function (b) {
  b.addEventListener('click', function (e) {
    var a = b.querySelector('a');
    clicks += 1;
    report({page: 'links', event: 'click', id: a.id, n: clicks, title: document.title,
            href: location.href});
    if (e.target !== a) a.click();
  });
});
report({page: 'links', event: 'loaded'});
"""
    return page("Baglantilar", body, script)


def app_frame_outside(q, cfg):
    src = f"https://{cfg.outside_host}/frame"
    return page("Dis cerceve", f'<h1>Dis cerceve</h1><iframe id="f" src="{src}"></iframe>',
                "report({page: 'frame-outside', event: 'loaded'});")


def app_frame_video(q, cfg):
    src = f"https://{cfg.youtube_host}/embed/x"
    return page("Video cerceve", f'<h1>Video cerceve</h1><iframe id="f" src="{src}"></iframe>',
                "report({page: 'frame-video', event: 'loaded'});")


def app_frames(q, cfg):
    # Frames from a host outside the in-window list and from the two video hosts; reports
    # when the window's load event has fired (every frame settled, loaded or refused).
    frames = [
        ("outside", f"https://{cfg.outside_host}/frame?from=frames"),
        ("youtube", f"https://{cfg.youtube_host}/embed/frames"),
        ("vimeo", f"https://{cfg.vimeo_host}/video/frames"),
    ]
    body = "<h1>Cerceveler</h1>" + "".join(
        f'<iframe id="{i}" src="{html.escape(src)}"></iframe>' for i, src in frames)
    script = """
report({page: 'frames', event: 'parsed'});
window.addEventListener('load', function () {
  report({page: 'frames', event: 'loaded', title: document.title});
});
"""
    return page("Cerceveler", body, script)


def app_print(q, cfg):
    # Prints once after load and stays; reports the title right after the call and 1.5 s
    # later (well past the shell's 400 ms fallback). With next=<path> it then goes there.
    next_path = q.get("next", [""])[0]
    script = f"""
var next = {json.dumps(next_path)};
window.addEventListener('load', function () {{
  var before = document.title;
  window.print();
  report({{page: 'print', event: 'called', before: before, title: document.title}});
  setTimeout(function () {{
    report({{page: 'print', event: 'after', title: document.title,
             saved: String(window.__hvPrintTitle)}}).then(function () {{
      if (next) location.href = next;
    }});
  }}, 1500);
}});
"""
    return page("Yazdirma sayfasi", "<h1>Yazdirma sayfasi</h1><p>Bu sayfa yazdirilir.</p>", script)


def app_print_twice(q, cfg):
    # Two print calls in a row, the second while the first one's signal is still the title,
    # then a third one 50 ms later, within the first one's 250 ms backup timer.
    script = """
window.addEventListener('load', function () {
  window.print();
  window.print();
  report({page: 'print-twice', event: 'called', title: document.title,
          saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
  setTimeout(function () {
    window.print();
    report({page: 'print-twice', event: 'called-again', title: document.title,
            saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
    setTimeout(function () {
      report({page: 'print-twice', event: 'after', title: document.title,
              saved: String(window.__hvPrintTitle), seq: String(window.__hvPrintSeq)});
    }, 1000);
  }, 50);
});
"""
    return page("Iki kez yazdir", "<h1>Iki kez yazdir</h1>", script)


def app_print_away(q, cfg):
    # Prints and navigates away within 100 ms.
    script = """
window.addEventListener('load', function () {
  window.print();
  setTimeout(function () { location.href = '/projeler?from=print-away'; }, 50);
});
"""
    return page("Yazdir ve git", "<h1>Yazdir ve git</h1>", script)


def app_print_click(q, cfg):
    # Block 0: each click calls window.print() in the top-level page. The page watches its
    # title every 5 ms and reports, per call, the wall-clock time of the call and of the
    # first moment its own title was back, the title then, and __hvPrintTitle; 1.5 s after
    # the call (well past the shell's 400 ms fallback) it reports "settled".
    # Block 1: a same-origin frame that calls window.print() when clicked (see print-frame).
    # Block 2: two print calls in a row, the second while the title is still the signal,
    # then a third 50 ms later, within the first one's 250 ms backup timer.
    script = """
var SIGNAL = '__halvora_print__';
var calls = 0;
function state(fields) {
  fields.page = 'print-click';
  fields.title = document.title;
  fields.saved = String(window.__hvPrintTitle);
  fields.seq = String(window.__hvPrintSeq);
  return fields;
}
document.getElementById('print').addEventListener('click', function () {
  var n = ++calls;
  var own = document.title;
  var called = Date.now();
  window.print();
  var signalled = document.title === SIGNAL;
  var watch = setInterval(function () {
    if (document.title !== SIGNAL) {
      clearInterval(watch);
      report(state({event: 'printed', n: n, called: called, back: Date.now(),
                    signalled: signalled, own: own}));
    }
  }, 5);
  setTimeout(function () {
    clearInterval(watch);
    report(state({event: 'settled', n: n}));
  }, 1500);
});
document.getElementById('twice').addEventListener('click', function () {
  var n = ++calls;
  window.print();
  window.print();
  report(state({event: 'twice', n: n}));
  setTimeout(function () {
    window.print();
    report(state({event: 'twice-again', n: n}));
    setTimeout(function () { report(state({event: 'settled', n: n})); }, 1500);
  }, 50);
});
report({page: 'print-click', event: 'loaded'});
"""
    body = (block(0, "Yazdir", ' id="print"')
            + block(1, '<iframe id="f" src="/test/print-frame" '
                       'style="width:560px;height:150px"></iframe>')
            + block(2, "Iki kez yazdir", ' id="twice"'))
    return page("Tiklayip yazdir", body, script)


def app_print_frame(q, cfg):
    # A same-origin frame: a click anywhere in it calls the frame's own window.print(); it
    # reports the call, and again 1.5 s later (well past the shell's 400 ms fallback).
    script = """
var calls = 0;
document.addEventListener('click', function () {
  var n = ++calls;
  var error = '';
  try { window.print(); } catch (e) { error = String(e); }
  report({page: 'print-frame', event: 'called', n: n, native: isNative(window.print),
          error: error, top_title: parent.document.title});
  setTimeout(function () {
    report({page: 'print-frame', event: 'after', n: n, top_title: parent.document.title});
  }, 1500);
});
report({page: 'print-frame', event: 'loaded'});
"""
    return page("Yazdirma cercevesi",
                '<div style="position:absolute;inset:0;background:#eef">Cercevede yazdir</div>',
                script)


def app_open(q, cfg):
    # Calls __hvOpenExternal with each "u" of the query in turn, 600 ms apart, reporting the
    # title right after each call, the time it took the page's own title to come back
    # (watched every 5 ms) and the title just before the next call.
    urls = q.get("u", [])
    script = f"""
var urls = {json.dumps(urls)};
var own = document.title;
var i = 0;
function next() {{
  if (i >= urls.length) {{
    report({{page: 'open', event: 'done', title: document.title}});
    return;
  }}
  var n = i;
  var u = urls[i++];
  var kind = typeof window.__hvOpenExternal;
  var start = performance.now();
  if (kind === 'function') window.__hvOpenExternal(u);
  report({{page: 'open', event: 'called', n: n, u: u, kind: kind, title: document.title}});
  var watch = setInterval(function () {{
    if (document.title === own) {{
      clearInterval(watch);
      report({{page: 'open', event: 'back', n: n, u: u,
               ms: Math.round(performance.now() - start)}});
    }}
  }}, 5);
  setTimeout(function () {{
    clearInterval(watch);
    report({{page: 'open', event: 'after', n: n, u: u, title: document.title}});
    next();
  }}, 600);
}}
window.addEventListener('load', next);
"""
    return page("Harici acma", "<h1>Harici acma</h1>", script)


# Two seconds of colour bars, 160x90 VP8 in WebM (made with GStreamer's videotestsrc and
# vp8enc): a format WebKit plays with the GStreamer plug-ins it depends on.
CLIP_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "clip.webm")


def app_clip(q, cfg):
    with open(CLIP_PATH, "rb") as f:
        return (200, [("Content-Type", "video/webm")], f.read())


def app_video(q, cfg):
    # The video at a known place of the page, played muted and in a loop; reports once it
    # has played half a second, or its error.
    body = ('<video id="v" src="/test/clip.webm" muted autoplay loop playsinline '
            'style="position:absolute; left:20px; top:120px; width:320px; height:180px">'
            '</video>')
    script = """
var v = document.getElementById('v');
var played = false;
v.addEventListener('timeupdate', function () {
  if (!played && v.currentTime > 0.5) {
    played = true;
    report({page: 'video', event: 'playing', time: v.currentTime.toFixed(2)});
  }
});
v.addEventListener('error', function () {
  report({page: 'video', event: 'error', code: v.error ? v.error.code : ''});
});
report({page: 'video', event: 'loaded'});
"""
    return page("Video", "<h1>Video</h1>" + body, script)


def app_keys(q, cfg):
    # Undo on a key-down of "z" with the Command key, redo with Shift as well, dispatched on
    # the document; every key-down the document sees is reported.
    script = """
document.addEventListener('keydown', function (e) {
  var isZ = String(e.key).toLowerCase() === 'z';
  var action = isZ && e.metaKey ? (e.shiftKey ? 'redo' : 'undo') : 'none';
  report({page: 'keys', key: e.key, meta: e.metaKey, ctrl: e.ctrlKey, shift: e.shiftKey,
          bubbles: e.bubbles, trusted: e.isTrusted, action: action});
});
report({page: 'keys', event: 'loaded'});
"""
    return page("Tuslar", "<h1>Tuslar</h1><p>Geri al / yinele dinleniyor.</p>", script)


def app_report(q, cfg):
    # What the top-level page sees, and what a same-origin frame sees of itself. With
    # round=1 the page then loads itself again as round 2 (the bridge must run on every load).
    round_ = q.get("round", [""])[0]
    script = f"""
var round = {json.dumps(round_)};
function top_report() {{
  var f = document.getElementById('f');
  var fromTop = 'unreadable';
  try {{ fromTop = typeof f.contentWindow.__HV_DESKTOP__; }} catch (e) {{}}
  report({{page: 'report', where: 'top', round: round,
          desktop_type: typeof window.__HV_DESKTOP__, desktop: String(window.__HV_DESKTOP__),
          open_type: typeof window.__hvOpenExternal, print_native: isNative(window.print),
          title: document.title, frame_desktop_type: fromTop}}).then(function () {{
    if (round === '1') location.href = '/test/report?round=2';
  }});
}}
document.getElementById('f').addEventListener('load', top_report);
"""
    src = "/test/report-frame?" + urllib.parse.urlencode({"round": round_})
    return page("Rapor", f'<h1>Rapor</h1><iframe id="f" src="{html.escape(src)}"></iframe>', script)


def app_report_frame(q, cfg):
    script = """
report({page: 'report', where: 'frame', round: new URLSearchParams(location.search).get('round'),
        desktop_type: typeof window.__HV_DESKTOP__, desktop: String(window.__HV_DESKTOP__),
        open_type: typeof window.__hvOpenExternal, print_native: isNative(window.print),
        title: document.title});
"""
    return page("Rapor cercevesi", "<p>Cerceve</p>", script)


def app_window_open(q, cfg):
    # Click N anywhere calls window.open(target N) (a user gesture) with the N-th "target" of
    # the query (the last one again once they run out) and reports the result.
    targets = q.get("target", ["/projeler"])
    script = f"""
var targets = {json.dumps(targets)};
var clicks = 0;
document.addEventListener('click', function (e) {{
  // Only the user's clicks: a script's click (the shell's download link, say) is no gesture.
  if (!e.isTrusted) return;
  var target = targets[Math.min(clicks, targets.length - 1)];
  clicks += 1;
  var w = null, error = '';
  try {{ w = window.open(target); }} catch (e) {{ error = String(e); }}
  report({{page: 'window-open', event: 'opened', n: clicks, target: target,
           result: w === null ? 'null' : 'window', error: error, title: document.title}});
}});
report({{page: 'window-open', event: 'loaded'}});
"""
    return page("Yeni pencere", block(0, "Tikla: yeni pencere"), script)


def app_slow(q, cfg):
    try:
        ms = max(0, min(int(q.get("ms", ["3000"])[0]), 30000))
    except ValueError:
        ms = 3000
    time.sleep(ms / 1000)
    return page("Yavas", "<h1>Yavas sayfa</h1>", "report({page: 'slow', event: 'loaded'});")


def app_download(q, cfg):
    return (200, [("Content-Type", "text/plain; charset=utf-8"),
                  ("Content-Disposition", 'attachment; filename="rapor.txt"')],
            "Halvora rapor dosyasi\n".encode())


APP_PAGES = {
    "/projeler": app_projects,
    "/": app_root,
    "/slow": app_slow,
    "/test/links": app_links,
    "/test/frame-outside": app_frame_outside,
    "/test/frame-video": app_frame_video,
    "/test/frames": app_frames,
    "/test/print": app_print,
    "/test/print-twice": app_print_twice,
    "/test/print-away": app_print_away,
    "/test/print-click": app_print_click,
    "/test/print-frame": app_print_frame,
    "/test/open": app_open,
    "/test/keys": app_keys,
    "/test/video": app_video,
    "/test/clip.webm": app_clip,
    "/test/report": app_report,
    "/test/report-frame": app_report_frame,
    "/test/window-open": app_window_open,
}


# ---------------------------------------------------------------------------------------
# Downloads that behave like real networks do (tests/downloads_*.py). Under "/api/dl/" so
# that a window-open call of the page turns them into downloads. Every body is the same
# byte pattern (byte i is i mod 251), so a test can check a saved file byte for byte.
#
#   /api/dl/slow?name=N&size=B&ms=T   B bytes spread evenly over about T ms
#   /api/dl/cut?name=N&size=B&send=S  announces B bytes, sends S, then closes the connection
#   /api/dl/big?name=N&size=B         B bytes as fast as the connection takes them
#   /api/dl/release?key=K             lets every download of "hold=K" go on
#
# "hold=K" on slow: half the body is sent, then the rest once /api/dl/release?key=K has been
# asked for (at most 120 s later), so that a test knows a download is still arriving.

DL_CYCLE = bytes(i % 251 for i in range(251 * 2048))  # any slice of up to 250 KiB + 251


def dl_bytes(offset, count):
    start = offset % 251
    return DL_CYCLE[start:start + count]


DL_HOLDS = {}  # key -> threading.Event
DL_HOLDS_LOCK = threading.Lock()


def dl_hold(key):
    with DL_HOLDS_LOCK:
        return DL_HOLDS.setdefault(key, threading.Event())


class Streamed:
    """A response that writes its own body: headers, then `send(handler)`."""

    def __init__(self, name, size, pieces, close_after=False):
        self.name, self.size, self.pieces, self.close_after = name, size, pieces, close_after

    def respond(self, handler):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Disposition", f'attachment; filename="{self.name}"')
        handler.send_header("Content-Length", str(self.size))
        handler.send_header("Cache-Control", "no-store")
        if self.close_after:
            handler.send_header("Connection", "close")
        handler.end_headers()
        handler.wfile.flush()
        offset = 0
        for count, pause in self.pieces:
            if callable(pause):  # wait for an event before this piece
                pause()
                pause = 0
            while count > 0:
                n = min(count, 256 * 1024)
                handler.wfile.write(dl_bytes(offset, n))
                offset += n
                count -= n
            handler.wfile.flush()
            if pause:
                time.sleep(pause)
        if self.close_after:
            handler.close_connection = True
            try:
                handler.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def dl_int(q, key, default, limit):
    try:
        return max(0, min(int(q.get(key, [str(default)])[0]), limit))
    except ValueError:
        return default


def dl_route(path, q):
    name = q.get("name", ["rapor.bin"])[0]
    size = dl_int(q, "size", 100000, 2 ** 31)
    if path == "/api/dl/release":
        dl_hold(q.get("key", [""])[0]).set()
        return (204, [], b"")
    if path == "/api/dl/slow":
        ms = dl_int(q, "ms", 3000, 60000)
        steps = 20
        piece = size // steps
        pieces = [(piece, ms / 1000 / steps) for _ in range(steps - 1)]
        pieces.append((size - piece * (steps - 1), 0))
        if "hold" in q:
            event = dl_hold(q["hold"][0])
            pieces.insert(steps // 2, (0, lambda: event.wait(120)))
        return Streamed(name, size, pieces)
    if path == "/api/dl/cut":
        send = dl_int(q, "send", 5000, size)
        return Streamed(name, size, [(send, 0.2)], close_after=True)
    if path == "/api/dl/big":
        return Streamed(name, size, [(size, 0)])
    return None

# ---------------------------------------------------------------------------------------


def embed_page(name):
    def handler(q, cfg):
        return page(name, f"<p>{html.escape(name)}</p>", "report({page: 'embed', event: 'loaded'});")
    return handler


# ---------------------------------------------------------------------------------------
# The page command channel (window.__hvInvoke): a hostile test page of the application at
# any path under /test/channel, frames that probe it, a page of the site, and a benchmark.
# Each case reports {page: 'channel', suite, case, ok, value | error}.

CHANNEL_SCRIPT = r"""
var params = new URLSearchParams(location.search);
var suite = params.get('suite') || 'granted';
function short(v) {
  var text;
  try { text = JSON.stringify(v); } catch (e) { text = String(v); }
  if (text === undefined) text = 'undefined';
  return text.length > 300 ? text.slice(0, 300) + '...(' + text.length + ')' : text;
}
// Runs one call and reports its outcome; resolves once the report is sent.
function call(name, command, args) {
  var sent = arguments.length > 2 ? __hvInvoke(command, args) : __hvInvoke(command);
  return sent.then(function (value) {
    return report({page: 'channel', suite: suite, case: name, ok: true, value: short(value)});
  }, function (error) {
    var message = String(error && error.message);
    if (message.length > 300) message = message.slice(0, 300) + '...(' + message.length + ')';
    return report({page: 'channel', suite: suite, case: name, ok: false,
                   error: message, type: error && error.name});
  });
}
function done() { return report({page: 'channel', suite: suite, event: 'done'}); }
var suites = {};
suites.granted = function () {
  var cases = [
    ['version', 'plugin:app|version', {}], ['name', 'plugin:app|name'],
    ['identifier', 'plugin:app|identifier', {}], ['bundle_type', 'plugin:app|bundle_type', {}],
    ['shell_version', 'plugin:app|shell_version', {}],
    ['multiple', 'plugin:app|supports_multiple_windows', {}],
    ['deep_link', 'plugin:deep-link|get_current', {}],
    ['join', 'plugin:path|join', {paths: ['/a', 'b/', '../c', 'd.txt']}],
    ['extname', 'plugin:path|extname', {path: '/x/rapor.tar.gz'}],
    ['home', 'plugin:path|resolve_directory', {directory: 'home', path: 'x'}],
    ['title', 'plugin:window|title', {}], ['inner_size', 'plugin:window|inner_size', {}],
    ['windows', 'plugin:window|get_all_windows', {}],
    ['webviews', 'plugin:webview|get_all_webviews', {}],
    ['fullscreen', 'plugin:window|is_fullscreen', {}],
    ['other_window', 'plugin:window|title', {label: 'other'}],
    ['close_unknown', 'plugin:resources|close', {rid: 999}],
    ['devtools', 'plugin:webview|internal_toggle_devtools', {}],
  ];
  var chain = Promise.resolve();
  cases.forEach(function (c) {
    chain = chain.then(function () { return c.length > 2 ? call(c[0], c[1], c[2]) : call(c[0], c[1]); });
  });
  // An event emitted by the page comes back to its own listener, with its payload.
  chain = chain.then(function () {
    return new Promise(function (resolve) {
      __hvListen('e2e-ping', function (e) {
        report({page: 'channel', suite: suite, case: 'event', ok: true,
                value: short({event: e.event, payload: e.payload})}).then(resolve);
      }).then(function () {
        return __hvInvoke('plugin:event|emit_to', {target: 'main', event: 'e2e-ping',
                                                   payload: {n: 7, text: 'merhaba'}});
      });
    });
  });
  return chain.then(done);
};
suites.refused = function () {
  var cases = [
    ['set_title', 'plugin:window|set_title', {value: 'ele gecirildi'}],
    ['print', 'plugin:webview|print', {}],
    ['reveal', 'plugin:opener|reveal_item_in_dir', {path: '/etc/passwd'}],
    ['unknown', 'plugin:nothing|here', {}],
    ['execute', 'plugin:shell|execute', {program: 'sh', args: ['-c', 'id']}],
    ['spawn', 'plugin:shell|spawn', {program: 'sh', args: ['-c', 'id']}],
    ['kill', 'plugin:shell|kill', {pid: 1}],
    ['stdin_write', 'plugin:shell|stdin_write', {pid: 1, buffer: 'x'}],
    ['register', 'plugin:deep-link|register', {scheme: 'x'}],
    ['open_mailto', 'plugin:opener|open_url', {url: 'mailto:destek@halvora.com'}],
    ['open_http', 'plugin:opener|open_url', {url: 'http://other.example.test/x'}],
    ['open_tel', 'plugin:opener|open_url', {url: 'tel:+905551112233'}],
    ['shell_file', 'plugin:shell|open', {path: 'file:///etc/passwd'}],
    ['shell_http', 'plugin:shell|open', {path: 'http://other.example.test/x'}],
  ];
  var chain = Promise.resolve();
  cases.forEach(function (c) { chain = chain.then(function () { return call(c[0], c[1], c[2]); }); });
  chain = chain.then(function () { return call('title_after', 'plugin:window|title', {}); });
  // Allowed ones last, so that the test sees them reach the system's handler.
  chain = chain.then(function () {
    return call('open_https', 'plugin:opener|open_url', {url: 'https://other.example.test/opener'});
  }).then(function () {
    return call('shell_https', 'plugin:shell|open', {path: 'https://other.example.test/shell'});
  });
  return chain.then(done);
};
suites.malformed = function () {
  var cyclic = {}; cyclic.self = cyclic;
  var deep = '1'; for (var i = 0; i < 1000; i++) deep = '[' + deep + ']';
  var chain = Promise.resolve();
  var cases = [
    ['string_args', 'plugin:app|version', 'text'], ['null_args', 'plugin:app|version', null],
    ['array_args', 'plugin:app|version', [1, 2]], ['number_args', 'plugin:app|version', 42],
    ['cyclic_args', 'plugin:app|version', cyclic], ['number_command', 42, {}],
    ['bigint_args', 'plugin:app|version', {n: BigInt(1)}],
    ['deep_args', 'plugin:path|normalize', {path: 'x', deep: JSON.parse(deep)}],
    ['wrong_type', 'plugin:path|normalize', {path: 42}], ['missing', 'plugin:path|join', {}],
    ['bad_utf16', 'plugin:path|normalize', {path: 'a\ud800b'}],
    ['bad_command', 'plugin:app|version\ud800', {}],
  ];
  cases.forEach(function (c) { chain = chain.then(function () { return call(c[0], c[1], c[2]); }); });
  chain = chain.then(function () {
    var big = new Array((4 << 20) + 1).join('a');
    return __hvInvoke('plugin:path|normalize', {path: big}).then(function (v) {
      return report({page: 'channel', suite: suite, case: 'four_mb', ok: true, value: v.length});
    }, function (e) {
      return report({page: 'channel', suite: suite, case: 'four_mb', ok: false, error: e.message});
    });
  });
  chain = chain.then(function () {
    var calls = [];
    for (var i = 0; i < 2000; i++) {
      calls.push(__hvInvoke('plugin:path|join', {paths: ['/n', String(i)]}));
    }
    return Promise.all(calls).then(function (answers) {
      var right = answers.filter(function (a, i) { return a === '/n/' + i; }).length;
      return report({page: 'channel', suite: suite, case: 'concurrent', ok: true, value: right});
    }, function (e) {
      return report({page: 'channel', suite: suite, case: 'concurrent', ok: false, error: e.message});
    });
  });
  chain = chain.then(function () {
    // The page cannot replace or remove the function.
    var kept = window.__hvInvoke, replaced = 'no', removed = 'no';
    try { window.__hvInvoke = function () {}; } catch (e) {}
    try { delete window.__hvInvoke; } catch (e) {}
    try { Object.defineProperty(window, '__hvInvoke', {value: 1}); } catch (e) {}
    if (window.__hvInvoke !== kept) replaced = 'yes';
    if (!('__hvInvoke' in window)) removed = 'yes';
    return report({page: 'channel', suite: suite, case: 'frozen', ok: true,
                   value: replaced + ',' + removed});
  });
  chain = chain.then(function () { return call('after', 'plugin:app|version', {}); });
  return chain.then(done);
};
suites.listen = function () {
  // Application events: a deep link handed to the running shell arrives here.
  return __hvListen('halvora:deep-link', function (e) {
    // The deep link moves the page next, which would cancel an ordinary request.
    var q = new URLSearchParams({page: 'channel', suite: suite, case: 'deep_link_event',
                                 ok: true, value: short(e.payload)});
    fetch('/report?' + q, {keepalive: true});
  }, {app: true}).then(function (id) {
    return report({page: 'channel', suite: suite, case: 'listening', ok: true, value: id});
  }).then(done);
};
suites.frames = function () {
  // Frames: a same-origin one and a cross-origin one (the video host) report themselves.
  return Promise.resolve();
};
"""

CHANNEL_RUN = r"""
if (suites[suite]) {
  report({page: 'channel', suite: suite, event: 'loaded', invoke: typeof window.__hvInvoke});
  suites[suite]();
}
"""

CHANNEL_FRAMES = """
<iframe id="same" src="/test/channel-frame"></iframe>
<iframe id="cross" src="https://{youtube}/embed/channel-frame"></iframe>
"""

# A frame (same-origin or not) reports whether it has a function of its own and whether it
# can reach the top page's.
CHANNEL_FRAME_SCRIPT = r"""
var where = location.host;
var top_type = 'unreadable', top_call = 'none';
try { top_type = typeof window.top.__hvInvoke; } catch (e) { top_type = 'error:' + e.name; }
function finish() {
  report({page: 'channel-frame', where: where, own: typeof window.__hvInvoke,
          top: top_type, call: top_call});
}
if (top_type === 'function') {
  window.top.__hvInvoke('plugin:app|version', {}).then(function (v) { top_call = 'ok:' + v; },
      function (e) { top_call = 'refused:' + e.message; }).then(finish);
} else {
  finish();
}
"""


def channel_page(q, cfg):
    suite = q.get("suite", ["granted"])[0]
    body = f"<h1>Kanal</h1><p>{html.escape(suite)}</p>"
    if suite == "frames":
        body += CHANNEL_FRAMES.format(youtube=html.escape(cfg.youtube_host))
    return page("Kanal", body, CHANNEL_SCRIPT + EDGE_SUITES + CHANNEL_RUN)


def channel_frame(q, cfg):
    return page("Kanal cercevesi", "<p>cerceve</p>", CHANNEL_FRAME_SCRIPT)


def channel_site(q, cfg):
    # A page of another host that the window shows (the site): no function, no call.
    script = """
var type = typeof window.__hvInvoke, outcome = 'none';
function finish() { report({page: 'channel-site', invoke: type, call: outcome}); }
if (type === 'function') {
  window.__hvInvoke('plugin:app|version', {}).then(function (v) { outcome = 'ok:' + v; },
      function (e) { outcome = 'refused:' + e.message; }).then(finish);
} else { finish(); }
"""
    return page("Site kanal", "<h1>Site</h1>", script)


def channel_links(q, cfg):
    # Links for the services' page scripts: _blank https, _blank mailto, _blank http, a
    # plain https link of the site (for Control-click), and a _blank https link of a million
    # characters. Each click is counted, so a later report shows the same document took the
    # earlier clicks.
    links = [
        ("blank-https", f"https://{cfg.outside_host}/x?from=channel-blank", "_blank"),
        ("blank-mailto", "mailto:destek@halvora.com?subject=kanal", "_blank"),
        ("blank-http", f"http://{cfg.outside_host}/x?from=channel-blank", "_blank"),
        ("plain-site", f"https://{cfg.site_host}/?from=channel-ctrl", ""),
        ("blank-long", f"https://{cfg.outside_host}/" + "a" * 1_000_000, "_blank"),
    ]
    body = "".join(
        block(n, f'<a id="{i}" href="{html.escape(href)}"'
                 f'{" target=" + chr(34) + t + chr(34) if t else ""}'
                 f' style="display:block;width:100%;height:100%">{i}</a>')
        for n, (i, href, t) in enumerate(links))
    script = """
var clicks = 0;
window.addEventListener('click', function (e) {
  clicks += 1;
  var a = e.target.closest('a');
  report({page: 'channel-links', event: 'click', id: a ? a.id : '', n: clicks,
          prevented: e.defaultPrevented, href: location.href});
});
report({page: 'channel-links', event: 'loaded', invoke: typeof window.__hvInvoke});
"""
    return page("Kanal baglantilari", body, script)


def channel_bench(q, cfg):
    # Median round trips. The page's clock is coarse (about 1 ms), so small calls are timed
    # in batches of 100 sequential calls and each batch gives one per-call figure.
    script = r"""
function median(xs) { xs.sort(function (a, b) { return a - b; }); return xs[xs.length >> 1]; }
function sequential(n, make) {
  var i = 0;
  function next() { return i++ < n ? make().then(next) : Promise.resolve(); }
  return next();
}
function batches(count, size, make) {
  var times = [], b = 0;
  function next() {
    if (b++ >= count) return Promise.resolve(times);
    var t = performance.now();
    return sequential(size, make).then(function () {
      times.push((performance.now() - t) / size);
      return next();
    });
  }
  return next();
}
var big = new Array((1 << 20) + 1).join('a');
var small = function () { return __hvInvoke('plugin:app|version', {}); };
var up = function () { return __hvInvoke('plugin:app|version', {pad: big}); };
var both = function () { return __hvInvoke('plugin:path|normalize', {path: big}); };
var result = {page: 'channel-bench', event: 'done'};
sequential(300, small).then(function () {
  return batches(30, 100, small);
}).then(function (t) {
  result.small_ms = median(t).toFixed(4);
  return batches(30, 1, up);
}).then(function (t) {
  result.up_ms = median(t).toFixed(1);
  return batches(30, 1, both);
}).then(function (t) {
  result.both_ms = median(t).toFixed(1);
  report(result);
});
"""
    return page("Kanal olcumu", "<h1>Olcum</h1>", script)


CHANNEL_APP_PAGES = {
    "/test/channel-frame": channel_frame,
    "/test/channel-links": channel_links,
    "/test/channel-bench": channel_bench,
}


def channel_route(host, path, query, cfg):
    """The channel's pages, or None when the request is not one of them."""
    if host == cfg.app_host:
        if path == "/test/channel" or path.startswith("/test/channel/"):
            return channel_page(query, cfg)
        edge = channel_edge_route(host, path, query, cfg, page, HTML_TYPE)
        if edge is not None:
            return edge
        handler = CHANNEL_APP_PAGES.get(path)
        return handler(query, cfg) if handler else None
    if host == cfg.site_host and path == "/test/channel-site":
        return channel_site(query, cfg)
    if host == cfg.youtube_host and path == "/embed/channel-frame":
        return channel_frame(query, cfg)
    return None



# ---------------------------------------------------------------------------------------
# Page menus and the tray, through the command channel: /test/menus?mode=popup builds a
# menu and shows it at the point of a right click; /test/menus?mode=tray puts an item with
# that menu in the desktop's tray. Reports {page: 'menus', mode, event, ...}: 'ready' once
# everything is set up, 'menu' {id, checked} for each chosen item, 'tray' {id, button} for
# clicks on the tray item, 'error' {step, error} when a call is refused.

MENUS_SCRIPT = r"""
var mode = new URLSearchParams(location.search).get('mode') || 'popup';
function r(fields) { fields.page = 'menus'; fields.mode = mode; return report(fields); }
function failed(step) {
  return function (e) { r({event: 'error', step: step, error: String(e && e.message)}); };
}
var items = [
  {kind: 'MenuItem', id: 'ozel', text: 'Ozel_Islem'},
  {kind: 'MenuItem', id: 'kapali', text: 'Kapali', enabled: false},
  {kind: 'Check', id: 'izle', text: 'Izle'},
  {kind: 'Submenu', id: 'alt', text: 'Alt', items: [{kind: 'MenuItem', id: 'derin', text: 'Derin'}]}
];
if (mode === 'appmenu') {  // the page's own menu bar: two submenus
  items = [
    {kind: 'Submenu', id: 'birinci', text: 'Birinci',
     items: [{kind: 'MenuItem', id: 'derin', text: 'Derin'}]},
    {kind: 'Submenu', id: 'ikinci', text: 'Ikinci',
     items: [{kind: 'MenuItem', id: 'ic', text: 'Ic'}]}
  ];
}
var menu = null;
// Popups and tray menus end with an icon item: a red 16 x 16 icon.
var red = [];
for (var i = 0; i < 256; i++) red.push(220, 20, 20, 255);
var icon = mode === 'appmenu' ? Promise.resolve(null)
    : __hvInvoke('plugin:image|new', {width: 16, height: 16, rgba: red});
Promise.all([
  icon,
  __hvListen('halvora:menu', function (e) {
    r({event: 'menu', id: e.payload.id, checked: String(e.payload.checked)});
  }),
  __hvListen('halvora:tray', function (e) {
    r({event: 'tray', id: e.payload.id, button: e.payload.button});
  })
]).then(function (got) {
  if (got[0] !== null) items.push({kind: 'Icon', id: 'simge', text: 'Simge', icon: got[0]});
  return __hvInvoke('plugin:menu|new', {kind: 'Menu', options: {items: items}});
}).then(function (made) {
  menu = made;
  if (mode === 'appmenu') {
    return __hvInvoke('plugin:menu|set_as_app_menu', {rid: made.rid}).then(function () {
      return r({event: 'ready', rid: made.rid});
    }, failed('set_as_app_menu'));
  }
  if (mode !== 'tray') return r({event: 'ready', rid: made.rid});
  var rgba = [];
  for (var i = 0; i < 4; i++) rgba.push(43, 74, 203, 255);
  return __hvInvoke('plugin:image|new', {width: 2, height: 2, rgba: rgba}).then(function (icon) {
    return __hvInvoke('plugin:tray|new', {id: 'halvora-tepsi', icon: icon, menu: made.rid,
                                          tooltip: 'Halvora', title: 'Halvora Masaustu'});
  }).then(function (tray) {
    return r({event: 'ready', rid: tray.rid, id: tray.id});
  }, failed('tray'));
}, failed('menu'));
document.addEventListener('contextmenu', function (e) {
  if (!menu || mode === 'appmenu') return;
  e.preventDefault();
  __hvInvoke('plugin:menu|popup', {rid: menu.rid, at: {x: e.clientX, y: e.clientY}}).then(
      function () { r({event: 'popup', x: e.clientX, y: e.clientY}); }, failed('popup'));
});
"""


def menus_page(query, cfg):
    return page("Menuler", "<h1>Menuler</h1>", MENUS_SCRIPT)


def menus_route(host, path, query, cfg):
    """The page menu and tray pages, or None when the request is not one of them."""
    if host == cfg.app_host and path == "/test/menus":
        return menus_page(query, cfg)
    return None

# ---------------------------------------------------------------------------------------


class Config:
    def __init__(self, args):
        self.app_host = args.app_host
        self.site_host = args.app_host.split(".", 1)[1]
        self.youtube_host = args.youtube_host
        self.vimeo_host = args.vimeo_host
        self.supabase_host = args.supabase_host
        self.outside_host = args.outside_host
        self.log = open(args.log, "a", encoding="utf-8")
        self.log_lock = threading.Lock()
        self.state_lock = threading.Lock()
        self.start_redirect = None  # one-shot: the next GET /projeler is redirected here
        self.unreachable = False  # recovery tests: pages of the application host go unanswered

    def write_log(self, host, method, target):
        line = f"{time.time():.3f} {host} {method} {target}\n"
        with self.log_lock:
            self.log.write(line)
            self.log.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "HalvoraTestApp/1"
    timeout = 60  # an idle keep-alive connection gives up its thread after this

    cfg: Config  # set on the class by main()

    def log_message(self, fmt, *args):  # the request log is our own; keep stderr quiet
        pass

    def do_GET(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch(head=True)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.dispatch()

    def dispatch(self, head=False):
        host = (self.headers.get("Host") or "").lower()
        if host.startswith("["):
            host = host.split("]")[0] + "]"
        else:
            host = host.split(":")[0]
        split = urllib.parse.urlsplit(self.path)
        path = split.path or "/"
        query = urllib.parse.parse_qs(split.query, keep_blank_values=True)

        if path.startswith("/__e2e/"):
            result = self.control(path, query)
        else:
            self.cfg.write_log(host, self.command, self.path)
            if self.unanswered(host, path):
                self.close_connection = True
                return
            result = self.route(host, path, query)

        if isinstance(result, Streamed):
            result.respond(self)
            return
        if isinstance(result, str):
            result = (200, [("Content-Type", HTML_TYPE)], result.encode("utf-8"))
        status, headers, body = result
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head and body:
            self.wfile.write(body)

    def control(self, path, query):
        cfg = self.cfg
        if path == "/__e2e/health":
            return (200, [("Content-Type", "text/plain")], b"ok\n")
        if path == "/__e2e/start":
            with cfg.state_lock:
                cfg.start_redirect = query.get("path", [None])[0]
            return (200, [("Content-Type", "text/plain")], b"ok\n")
        if path == "/__e2e/unreachable":
            with cfg.state_lock:
                cfg.unreachable = query.get("on", ["1"])[0] == "1"
            return (200, [("Content-Type", "text/plain")], b"ok\n")
        return (404, [("Content-Type", "text/plain")], b"unknown control\n")

    # --- recovery tests -------------------------------------------------------------------
    # While "unreachable" is on (/__e2e/unreachable?on=1, off with on=0), every request for
    # the application host except reports is logged and its connection closed without an
    # answer: to the program the application is out of reach, as when the network is gone.

    def unanswered(self, host, path):
        with self.cfg.state_lock:
            return self.cfg.unreachable and host == self.cfg.app_host and path != "/report"

    def route(self, host, path, query):
        cfg = self.cfg
        if path == "/report":
            return (204, [], b"")
        channel = channel_route(host, path, query, cfg)  # the command channel's pages
        if channel is not None:
            return channel
        menus = menus_route(host, path, query, cfg)  # page menus and the tray
        if menus is not None:
            return menus
        if host == cfg.app_host:
            if path == "/projeler" and self.command == "GET":
                with cfg.state_lock:
                    target, cfg.start_redirect = cfg.start_redirect, None
                if target:
                    return (302, [("Location", target)], b"")
            if path.startswith("/api/dl/"):
                streamed = dl_route(path, query)
                if streamed:
                    return streamed
            if path.startswith("/api/"):
                return app_download(query, cfg)
            handler = APP_PAGES.get(path)
            if handler:
                return handler(query, cfg)
            return (404, [("Content-Type", HTML_TYPE)], page("Bulunamadi", "<h1>404</h1>").encode())
        if host == cfg.site_host:
            return page("Halvora web sitesi", "<h1>halvora</h1>")
        if host == cfg.youtube_host and path.startswith("/embed/"):
            return embed_page("YouTube gomulu")(query, cfg)
        if host == cfg.vimeo_host and path.startswith("/video/"):
            return embed_page("Vimeo oynatici")(query, cfg)
        if host == cfg.supabase_host:
            return (200, [("Content-Type", "application/json"),
                          ("Access-Control-Allow-Origin", f"https://{cfg.app_host}")], b"{}")
        if host == cfg.outside_host:
            return page("Disari sayfa", "<h1>Disari</h1>")
        return (421, [("Content-Type", "text/plain")], b"misdirected request\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that drop a connection (a page moving on, a web process ending) are normal.
        exc = sys.exc_info()[1]
        if isinstance(exc, (ssl.SSLError, ConnectionError, TimeoutError, OSError)):
            return
        super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--log", required=True, help="request log file (appended)")
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--app-host", default="app.halvora.com")
    ap.add_argument("--youtube-host", default="www.youtube-nocookie.com")
    ap.add_argument("--vimeo-host", default="player.vimeo.com")
    ap.add_argument("--supabase-host", default="halvora.supabase.co")
    ap.add_argument("--outside-host", default="other.example.test")
    args = ap.parse_args()

    Handler.cfg = Config(args)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])

    server = Server((args.address, args.port), Handler)
    # The handshake happens on the connection's own thread, at its first read, so that a slow
    # client never holds up accepting the next one.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print(f"test application listening on {args.address}:{args.port}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
