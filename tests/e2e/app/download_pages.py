"""Downloads of the application host, under "/api/". A window-open call of the page turns
any of them into a download.

Under "/api/dl/", downloads that behave like real networks do (tests/downloads_*.py). Every
body is the same byte pattern (byte i is i mod 251), so a test can check a saved file byte
for byte.

  /api/dl/slow?name=N&size=B&ms=T   B bytes spread evenly over about T ms
  /api/dl/cut?name=N&size=B&send=S  announces B bytes, sends S, then closes the connection
  /api/dl/big?name=N&size=B         B bytes as fast as the connection takes them
  /api/dl/release?key=K             lets every download of "hold=K" go on

"hold=K" on slow: half the body is sent, then the rest once /api/dl/release?key=K has been
asked for (at most 120 s later), so that a test knows a download is still arriving.

Any other address under "/api/" is a small text file, rapor.txt.
"""

import socket
import threading
import time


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
    """A response that writes its own body: `respond(handler)` sends headers, then the pieces."""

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


def report_file(q, cfg):
    return (200, [("Content-Type", "text/plain; charset=utf-8"),
                  ("Content-Disposition", 'attachment; filename="rapor.txt"')],
            "Halvora rapor dosyasi\n".encode())


def route(host, path, query, cfg):
    """The downloads, or None."""
    if host != cfg.app_host or not path.startswith("/api/"):
        return None
    if path.startswith("/api/dl/"):
        streamed = dl_route(path, query)
        if streamed:
            return streamed
    return report_file(query, cfg)
