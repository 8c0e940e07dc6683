#!/usr/bin/env python3
"""The test application: a stand-in for the remote Halvora application.

It serves, over HTTPS on the production host names, what the shell relies on from the
remote application (the remote-application contract): the projects page "/projeler", the
root "/", files to download under "/api/", pages that test the page bridge, printing,
navigation, the command channel and the menus, plus the few pages of the other hosts the
tests need (the site, the video embed hosts, the Supabase project host and one host outside
the in-window list).

This file is the server: the request log, the harness's controls and the dispatch. The pages
live beside it, one module per area (PAGE_MODULES below), their scripts in scripts/*.js, and
what they are made of in page_kit.py.

Every request is written to the request log as one line, flushed at once:

    <unix time, ms> <host> <method> <path with query>

The host is the Host header, lower-cased, without a port. Requests under "/__e2e/" are the
harness's own (readiness check, one-shot start redirect) and are not logged, so the log shows
exactly what the shell and its pages asked for.

Python 3 standard library only.
"""

import argparse
import http.server
import ssl
import sys
import threading
import time
import urllib.parse

import app_pages
import bench_pages
import channel_pages
import download_pages
import error_pages
import menu_pages
import other_host_pages
import permission_pages
import print_pages
import session_pages
import spelling_pages
import stuck_pages
from page_kit import HTML_TYPE, not_found, page

# The pages, by area. Each module's route(host, path, query, cfg) answers the requests that
# are its own (an HTML string, a (status, headers, body) triple, or an object that writes
# its own answer with respond(handler)) and returns None for every other; they are asked in
# this order, after "/report" and the start redirect. A new area is a new module here.
PAGE_MODULES = [
    channel_pages,
    menu_pages,
    download_pages,
    app_pages,
    print_pages,
    spelling_pages,
    permission_pages,
    stuck_pages,
    other_host_pages,
    bench_pages,
]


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
            if self.unanswered(host, path) or error_pages.unanswered(self, host, path):
                self.close_connection = True
                return
            result = self.route(host, path, query)

        if hasattr(result, "respond"):  # writes its own answer (a download in pieces)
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
        return error_pages.control(path, query) or (
            404, [("Content-Type", "text/plain")], b"unknown control\n")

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
        if host == cfg.app_host and path == "/projeler" and self.command == "GET":
            with cfg.state_lock:
                target, cfg.start_redirect = cfg.start_redirect, None
            if target:
                return (302, [("Location", target)], b"")
        # Cookies, storage and leaving need the request itself (its Cookie header).
        kept = session_pages.route(self, host, path, query, cfg, page)
        if kept is not None:
            return kept
        for module in PAGE_MODULES:
            result = module.route(host, path, query, cfg)
            if result is not None:
                return result
        if host == cfg.app_host:
            return not_found()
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
    error_pages.install(context, Handler.cfg)

    server = Server((args.address, args.port), Handler)
    # The handshake happens on the connection's own thread, at its first read, so that a slow
    # client never holds up accepting the next one.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print(f"test application listening on {args.address}:{args.port}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
