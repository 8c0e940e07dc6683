"""Pages for the command channel at its edges (imported by server.py).

- EDGE_SUITES: suites of the channel page (/test/channel/...?suite=...) that the channel
  page's script runs: "edges" (addresses with control characters, the serialised address,
  addresses of a million characters, the bounds, the mended answers, then whether the
  window manager keeps the window above), "bfcache" (an event after going back).
- /test/channel-sandboxed: an application page served with a CSP sandbox: its origin is
  opaque; it reports whether it has the function and tries to open an address if it has.
- /test/channel-away: goes back in history at once.
- /test/channel-theme: a page that draws in the colour scheme the shell's theme asks for.
"""

import html
import json
import struct
import zlib


def png(width, height, rgba=(43, 74, 203, 255)):
    """A PNG file of one flat colour, compressed (a 2048 x 2048 one is about 40 KB)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    row = b"\x00" + bytes(rgba) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


# The first 60 bytes of a 5 x 3 image: its header and part of its pixels, no end.
CUT_PNG = list(png(5, 3, (200, 30, 30, 255))[:60])
BIG_PNG = list(png(2048, 2048))  # 4 Mi pixels: 8 of them are the most a page may hold

EDGE_SUITES = r"""
function quietly(promise) { return promise.then(function (v) { return v; }, function () {}); }
suites.edges = function () {
  var out = params.get('outside');
  var long = 'https://' + out + '/' + 'a'.repeat(1000000);
  var cases = [
    ['newline', 'plugin:opener|open_url', {url: 'https://' + out + '/x\ny?from=edges'}],
    ['carriage_return', 'plugin:shell|open', {path: 'https://' + out + '/x\r?from=edges'}],
    ['tab', 'plugin:opener|open_url', {url: 'https://' + out + '/x\ty?from=edges'}],
    ['line_separator', 'plugin:shell|open', {path: 'https://' + out + '/x\u2028y?from=edges'}],
    ['serialised', 'plugin:opener|open_url',
     {url: ' HTTPS://' + out.toUpperCase() + ':443/a b/../c d?from=edges '}],
    ['long_shell', 'plugin:shell|open', {path: long}],
    ['long_open', 'plugin:opener|open_url', {url: long}],
    ['extname_dots', 'plugin:path|extname', {path: '...a'}],
    ['climb_out', 'plugin:path|resolve_directory',
     {directory: 'app_data', path: '../../../etc/passwd'}],
    ['cut_png', 'plugin:image|from_bytes', {bytes: CUT_PNG}],
    ['big_payload', 'plugin:event|emit', {event: 'e2e-big', payload: 'x'.repeat(4 * 1024 * 1024)}],
  ];
  var items = [];
  for (var i = 0; i < 10001; i++) items.push({kind: 'MenuItem', text: 'm' + i});
  cases.push(['too_many_resources', 'plugin:menu|new', {kind: 'Menu', options: {items: items}}]);
  var chain = Promise.resolve();
  cases.forEach(function (c) { chain = chain.then(function () { return call(c[0], c[1], c[2]); }); });

  // One event of 1 MiB to 400 listeners: each gets it, the shell holds it once.
  chain = chain.then(function () {
    var heard = 0, sizes = {};
    return new Promise(function (resolve) {
      var listening = [];
      for (var i = 0; i < 400; i++) {
        listening.push(__hvListen('e2e-wide', function (e) {
          heard += 1;
          sizes[e.payload.length] = true;
          if (heard === 400) resolve({heard: heard, sizes: Object.keys(sizes)});
        }));
      }
      Promise.all(listening).then(function () {
        return __hvInvoke('plugin:event|emit', {event: 'e2e-wide', payload: 'y'.repeat(1024 * 1024)});
      });
    }).then(function (v) {
      return report({page: 'channel', suite: suite, case: 'wide_event', ok: true, value: short(v)});
    });
  });

  // Images up to the bound, one past it, all closed; the bound's worth again (the memory of
  // the closed ones taken again, not added to: the test reads the shell's memory between
  // the reports), all closed, then room again.
  function eightImages() {
    var ids = [];
    var step = Promise.resolve();
    for (var i = 0; i < 8; i++) {
      step = step.then(function () {
        return __hvInvoke('plugin:image|from_bytes', {bytes: BIG_PNG}).then(function (id) { ids.push(id); });
      });
    }
    return step.then(function () { return ids; });
  }
  function closeAll(ids) {
    return Promise.all(ids.map(function (id) { return __hvInvoke('plugin:resources|close', {rid: id}); }));
  }
  chain = chain.then(function () {
    var ids;
    return eightImages().then(function (held) {
      ids = held;
      return call('image_past_bound', 'plugin:image|from_bytes', {bytes: BIG_PNG});
    }).then(function () {
      return report({page: 'channel', suite: suite, case: 'images_held', ok: true, value: ids.length});
    }).then(function () {
      return closeAll(ids);
    }).then(function () {
      return report({page: 'channel', suite: suite, case: 'images_closed', ok: true, value: ids.length});
    }).then(eightImages).then(function (again) {
      ids = again;
      return report({page: 'channel', suite: suite, case: 'images_again', ok: true, value: ids.length});
    }).then(function () {
      return closeAll(ids);
    }).then(function () {
      return __hvInvoke('plugin:image|from_bytes', {bytes: BIG_PNG});
    }).then(function (id) {
      return call('image_after_close', 'plugin:resources|close', {rid: id});
    });
  });

  // Last: whether the window manager keeps the window above, before and after the test
  // asks it to.
  chain = chain.then(function () {
    return call('above_before', 'plugin:window|is_always_on_top', {});
  }).then(done).then(function poll() {
    return __hvInvoke('plugin:window|is_always_on_top', {}).then(function (above) {
      if (above) {
        return report({page: 'channel', suite: suite, case: 'above_after', ok: true, value: 'true'});
      }
      return new Promise(function (r) { setTimeout(r, 100); }).then(poll);
    });
  });
  return chain;
};
suites.bfcache = function () {
  var listening = __hvListen('e2e-bf', function (e) {
    report({page: 'channel', suite: suite, case: 'bf_event', ok: true, value: e.payload});
  });
  window.addEventListener('pageshow', function (e) {
    if (sessionStorage.getItem('bf') !== '1') {
      sessionStorage.setItem('bf', '1');
      listening.then(function () { location.href = '/test/channel-away'; });
      return;
    }
    // Back again: restored from the cache (the old listener) or loaded afresh (a new one).
    report({page: 'channel', suite: suite, case: 'bf_pageshow', ok: true, value: String(e.persisted)});
    listening.then(function () {
      return __hvInvoke('plugin:event|emit', {event: 'e2e-bf', payload: 'after-back'});
    }).then(null, function (error) {
      report({page: 'channel', suite: suite, case: 'bf_emit', ok: false, error: error.message});
    });
  });
};
""".replace("CUT_PNG", json.dumps(CUT_PNG)).replace("BIG_PNG", json.dumps(BIG_PNG))

SANDBOXED_SCRIPT = r"""
var type = typeof window.__hvInvoke, outcome = 'none';
function finish() {
  report({page: 'channel-sandboxed', origin: String(self.origin), invoke: type, call: outcome});
}
if (type === 'function') {
  window.__hvInvoke('plugin:opener|open_url', {url: OPEN}).then(
      function () { outcome = 'opened'; }, function (e) { outcome = 'refused:' + e.message; })
      .then(finish);
} else { finish(); }
"""

AWAY_SCRIPT = "setTimeout(function () { history.back(); }, 50);"

THEME_SCRIPT = r"""
__hvInvoke('plugin:window|theme', {}).then(function (theme) {
  report({page: 'channel-theme', theme: theme,
          dark: String(matchMedia('(prefers-color-scheme: dark)').matches)});
});
"""


def channel_edge_route(host, path, query, cfg, page, html_type):
    """The pages above, or None when the request is not one of them."""
    if host != cfg.app_host:
        return None
    if path == "/test/channel-sandboxed":
        opened = json.dumps(f"https://{cfg.outside_host}/x?from=sandboxed")
        body = page("Kanal kum havuzu", "<h1>Kum havuzu</h1>",
                    SANDBOXED_SCRIPT.replace("OPEN", opened)).encode()
        return (200, [("Content-Type", html_type),
                      ("Content-Security-Policy", "sandbox allow-scripts")], body)
    if path == "/test/channel-away":
        return page("Kanal uzak", "<h1>Uzak</h1>", AWAY_SCRIPT)
    if path == "/test/channel-theme":
        # No colours of its own: the canvas is the browser's for the scheme the theme asks.
        return ("<!doctype html><html><head><meta charset='utf-8'>"
                "<meta name='color-scheme' content='light dark'><title>Tema</title></head>"
                f"<body><p>tema</p><script>{THEME_SCRIPT_COMMON}{THEME_SCRIPT}</script>"
                "</body></html>")
    return None


THEME_SCRIPT_COMMON = """
function report(fields) {
  return fetch('/report?' + new URLSearchParams(fields).toString(), {cache: 'no-store'});
}
"""
