"""The test application's side of the error page tests: a certificate nobody vouches for.

While "untrusted" is on (/__e2e/untrusted?on=1, off with on=0; sent through any host but
the application's, whose certificate is the one that changes), every new TLS connection
for the application host is served a self-signed certificate made for it, and a request
already open on a trusted connection to that host is closed unanswered so that the client
has to connect again; connections kept alive from before are shut when it is turned on.
Pages under /test/gone/ never answer. /__e2e/untrusted-stats answers how many handshakes were offered the
untrusted certificate and how many requests ever came over it (there must be none: a
client that refuses the certificate never sends one).

Python 3 standard library and the openssl command only.
"""

import json
import os
import ssl
import subprocess
import tempfile
import socket
import threading
import weakref


class _State:
    def __init__(self):
        self.lock = threading.Lock()
        self.on = False
        self.handshakes = 0
        self.requests = 0
        self.context = None  # made on first use
        self.connections = weakref.WeakSet()  # every TLS connection for the application host


_state = _State()


def _untrusted_context(app_host):
    folder = tempfile.mkdtemp(prefix="hv-e2e-untrusted-")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", f"/CN={app_host}", "-addext", f"subjectAltName=DNS:{app_host}",
                    "-addext", "extendedKeyUsage=serverAuth", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


def install(context, cfg):
    """Lets the server's TLS context hand the untrusted certificate out while it is on."""
    def choose(sock, server_name, _context):
        if (server_name or "").lower() != cfg.app_host:
            return None
        with _state.lock:
            _state.connections.add(sock)
            if not _state.on:
                return None
            if _state.context is None:
                _state.context = _untrusted_context(cfg.app_host)
            _state.handshakes += 1
            sock.context = _state.context
        return None
    context.sni_callback = choose
    # No session tickets: a client resuming a session from before would skip the certificate
    # (a real impostor holds no ticket of the application's).
    context.num_tickets = 0


def _over_untrusted(connection):
    with _state.lock:
        return _state.context is not None and getattr(connection, "context", None) is _state.context


# Pages under this path of the application host never answer: the address of a page that
# cannot be reached can be chosen freely (quotes and angle brackets included).
GONE_PREFIX = "/test/gone/"


def unanswered(handler, host, path):
    """True when the request must go unanswered (its connection closed); counts requests that
    came over the untrusted certificate."""
    if host == handler.cfg.app_host and path.startswith(GONE_PREFIX):
        return True
    if _over_untrusted(handler.connection):
        with _state.lock:
            _state.requests += 1
        return True
    with _state.lock:
        return _state.on and host == handler.cfg.app_host


def control(path, query):
    """The control paths of this module, or None for another path."""
    if path == "/__e2e/untrusted":
        with _state.lock:
            _state.on = query.get("on", ["1"])[0] == "1"
            kept = list(_state.connections) if _state.on else []
        # Connections kept alive from before would carry the next request without a new
        # handshake: they end now (the socket's own shutdown, under TLS, from this thread).
        for connection in kept:
            try:
                socket.socket.shutdown(connection, socket.SHUT_RDWR)
            except OSError:
                pass
        return (200, [("Content-Type", "text/plain")], b"ok\n")
    if path == "/__e2e/untrusted-stats":
        with _state.lock:
            body = json.dumps({"handshakes": _state.handshakes, "requests": _state.requests})
        return (200, [("Content-Type", "application/json")], body.encode())
    return None
