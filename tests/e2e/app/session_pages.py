"""Pages of the test application for what a user keeps between two runs (tests/website_data.py,
tests/graceful_close.py): cookies, storage, and a page that saves its last edit as it goes.

  /test/keep?v=V       sets the login cookie (HttpOnly, Secure, 30 days) and a session
                       cookie in its response; the page sets a cookie of its own, local
                       storage and IndexedDB to V, then reports event=stored
  /test/keep           reports what it finds: the Cookie header the server saw for the page
                       (server_cookie), document.cookie, local storage and IndexedDB
  /test/leave?mode=M   a text area; each edit reported (event=typed); the last text sent
                       with navigator.sendBeacon on visibilitychange (hidden) and pagehide,
                       as a POST to /report. mode=ask also asks a beforeunload question;
                       mode=busy asks it and loops for ever in pagehide instead of sending.

The response of /test/keep?v=V is followed by a line "SENT /test/keep?v=V" in the request
log once its last byte has been handed to the connection.
"""

import json

from http import cookies

KEEP_SCRIPT = r"""
var params = new URLSearchParams(location.search);
var value = params.get('v');
function withStore(then) {
  var open = indexedDB.open('halvora-keep', 1);
  open.onupgradeneeded = function () { open.result.createObjectStore('kv'); };
  open.onsuccess = function () { then(open.result); };
  open.onerror = function () { report({page: 'keep', event: 'error', what: 'indexeddb'}); };
}
if (value) {
  document.cookie = 'hv_page=' + value + '; max-age=2592000; path=/; secure; samesite=lax';
  localStorage.setItem('hv_local', value);
  withStore(function (db) {
    var tx = db.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(value, 'hv_idb');
    tx.oncomplete = function () { report({page: 'keep', event: 'stored', v: value}); };
  });
} else {
  withStore(function (db) {
    var get = db.transaction('kv').objectStore('kv').get('hv_idb');
    get.onsuccess = function () {
      report({page: 'keep', event: 'seen', server_cookie: SERVER_COOKIE,
              page_cookie: document.cookie, local: localStorage.getItem('hv_local') || '',
              idb: get.result || ''});
    };
  });
}
"""

LEAVE_SCRIPT = r"""
var mode = new URLSearchParams(location.search).get('mode') || 'normal';
var area = document.getElementById('t');
area.focus();
area.addEventListener('input', function () {
  report({page: 'leave', event: 'typed', text: area.value});
});
function save(event) {
  navigator.sendBeacon('/report?' + new URLSearchParams({page: 'leave', event: event,
                                                          text: area.value}).toString());
}
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') save('visibilitychange');
});
if (mode !== 'normal') {
  window.addEventListener('beforeunload', function (e) {
    e.preventDefault();
    e.returnValue = 'Kaydedilmemis degisiklikler var';
    return e.returnValue;
  });
}
if (mode === 'busy') {
  window.addEventListener('pagehide', function () { for (;;) {} });
} else {
  window.addEventListener('pagehide', function () { save('pagehide'); });
}
report({page: 'leave', event: 'loaded', mode: mode});
"""

LOGIN_MAX_AGE = 30 * 24 * 3600


class SentAndLogged:
    """A response that logs "SENT <target>" once it has been written to the connection."""

    def __init__(self, headers, body, target, cfg, host):
        self.headers, self.body, self.target, self.cfg, self.host = headers, body, target, cfg, host

    def respond(self, handler):
        handler.send_response(200)
        for name, value in self.headers:
            handler.send_header(name, value)
        handler.send_header("Cache-Control", "no-store")
        handler.send_header("Content-Length", str(len(self.body)))
        handler.end_headers()
        handler.wfile.write(self.body)
        handler.wfile.flush()
        self.cfg.write_log(self.host, "SENT", self.target)


def keep_page(handler, query, cfg, page):
    value = query.get("v", [""])[0]
    jar = cookies.SimpleCookie(handler.headers.get("Cookie") or "")
    seen = "; ".join(f"{k}={m.value}" for k, m in sorted(jar.items()))
    body = page("Saklanan", "<h1>Saklanan</h1>",
                f"var SERVER_COOKIE = {json.dumps(seen)};" + KEEP_SCRIPT).encode()
    headers = [("Content-Type", "text/html; charset=utf-8")]
    if value:
        headers.append(("Set-Cookie", f"hv_login={value}; Max-Age={LOGIN_MAX_AGE}; Path=/; "
                                      "Secure; HttpOnly; SameSite=Lax"))
        headers.append(("Set-Cookie", f"hv_session={value}; Path=/; Secure; HttpOnly"))
    return SentAndLogged(headers, body, handler.path, cfg, cfg.app_host)


def leave_page(page):
    return page("Duzenleyici", '<h1>Duzenleyici</h1><textarea id="t" rows="6" cols="60">'
                "</textarea>", LEAVE_SCRIPT)


def route(handler, host, path, query, cfg, page):
    """The pages above, or None when the request is not one of them."""
    if host != cfg.app_host:
        return None
    if path == "/test/keep":
        return keep_page(handler, query, cfg, page)
    if path == "/test/leave":
        return leave_page(page)
    return None
