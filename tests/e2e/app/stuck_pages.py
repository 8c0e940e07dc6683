"""Pages that stop answering or take memory without end (the unresponsive and memory tests).

/test/hang: block 0 ("Dondur") reports {page: 'hang', event: 'hanging'} when pressed, and
its click runs a script that never ends; block 1 ("Yanitla") reports {page: 'hang', event: 'answered'} (a
click the page can still answer). Reports {page: 'hang', event: 'loaded'} once shown.

/test/leak: reports {page: 'leak', event: 'loaded'}, then keeps 64 MiB more every 100 ms,
written to so that it is really taken, and reports {page: 'leak', event: 'taken', mib: N}
every 512 MiB. With ?block=1 it takes the same memory from a script that never yields (it
starts 300 ms after the page reported itself loaded, and reports nothing more).

/test/silent/<key>?quiet=N: the first N requests for <key> are never answered (the
connection is held open, silent, for 120 s); later ones get a page that reports
{page: 'silent', event: 'loaded', key: <key>}.
"""

import threading
import time

from page_kit import block, page

_silent_lock = threading.Lock()
_silent_seen = {}  # key -> requests so far

SLOW_MS = 20000

HANG_SCRIPT = r"""
function r(fields) { fields.page = 'hang'; return report(fields); }
// The report leaves on the press; the click's own handler never returns, so the window
// waits in vain for the page to take the release (as after any click on a stuck page).
document.getElementById('hang').addEventListener('mousedown', function () {
  r({event: 'hanging'});
});
document.getElementById('hang').addEventListener('click', function () {
  for (;;) {}
});
document.getElementById('slow').addEventListener('mousedown', function () {
  r({event: 'slow'});
});
document.getElementById('slow').addEventListener('click', function () {
  var end = Date.now() + SLOW_MS;
  while (Date.now() < end) {}
});
document.getElementById('answer').addEventListener('click', function () {
  r({event: 'answered'});
});
r({event: 'loaded'});
"""

LEAK_SCRIPT = r"""
function r(fields) { fields.page = 'leak'; return report(fields); }
var kept = [];
r({event: 'loaded'});
setInterval(function () {
  var chunk = new Uint8Array(64 * 1024 * 1024);
  for (var i = 0; i < chunk.length; i += 4096) chunk[i] = 1;
  kept.push(chunk);
  if (kept.length % 8 === 0) r({event: 'taken', mib: kept.length * 64});
}, 100);
"""


def hang_page():
    body = (block(0, "Dondur", ' id="hang"') + block(1, "Yanitla", ' id="answer"')
            + block(2, "Yavasla", ' id="slow"'))
    return page("Donan sayfa", body, f"var SLOW_MS = {SLOW_MS};\n" + HANG_SCRIPT)


BLOCKED_LEAK_SCRIPT = r"""
var kept = [];
report({page: 'leak', event: 'loaded'});
setTimeout(function () {
  for (;;) {
    var chunk = new Uint8Array(64 * 1024 * 1024);
    for (var i = 0; i < chunk.length; i += 4096) chunk[i] = 1;
    kept.push(chunk);
    var end = Date.now() + 100;
    while (Date.now() < end) {}
  }
}, 300);
"""


def leak_page(blocked):
    return page("Bellek yiyen sayfa", "<h1>Bellek yiyen sayfa</h1>",
                BLOCKED_LEAK_SCRIPT if blocked else LEAK_SCRIPT)


class _Silence:
    """An answer that never comes: the connection stays open and quiet."""

    def respond(self, handler):
        time.sleep(120)
        handler.close_connection = True


def silent(key, quiet):
    with _silent_lock:
        _silent_seen[key] = _silent_seen.get(key, 0) + 1
        held = _silent_seen[key] <= quiet
    if held:
        return _Silence()
    script = f"report({{page: 'silent', event: 'loaded', key: {key!r}}});"
    return page("Sessiz sayfa", "<h1>Sessiz sayfa</h1>", script)


def route(host, path, query, cfg):
    """The stuck pages, or None when the request is not for one of them."""
    if host != cfg.app_host:
        return None
    if path == "/test/hang":
        return hang_page()
    if path == "/test/leak":
        return leak_page(query.get("block", ["0"])[0] == "1")
    if path.startswith("/test/silent/"):
        return silent(path.rsplit("/", 1)[1], int(query.get("quiet", ["0"])[0]))
    return None
