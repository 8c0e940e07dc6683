#!/usr/bin/env python3
"""What a user has is kept between two runs, and kept to the user.

- Restart: the login cookie (HttpOnly, Secure, 30 days), a cookie the page set, local
  storage and IndexedDB are all there again; a session cookie is gone. A second launch with
  a deep link while the first runs leaves the stored cookies intact.
- Under umask 022, after a session, nothing the program or its web view made under the data
  and cache homes can be read by another user, and the program's own folders there are
  0700. Folders opened up as an earlier version left them (0755, files 0644) are private
  after the next start, and their data is still read.
- A crash: the whole process tree killed (SIGKILL) 0, 20 and 100 ms after the response that
  set a cookie; after the last the next start must send it. Prints how soon the cookie was
  in the web view's file, the delays measured and what was kept."""

import contextlib
import os
import signal
import sqlite3
import stat
import time

from e2e_util import (Shell, TestFailure, check, check_equal, log, main, server,
                      set_start_page, wait_for)

PROGRAM = "halvora-desktop"
HOMES = {"data": os.environ["XDG_DATA_HOME"], "cache": os.environ["XDG_CACHE_HOME"]}
PROGRAM_FOLDERS = [os.path.join(home, PROGRAM) for home in HOMES.values()]
# Not the program's: the harness's handler recorder and window manager, and the GL driver's
# shader cache, which every GL program of the user shares.
NOT_OURS = {os.path.join(HOMES["data"], "applications"), os.path.join(HOMES["cache"], "openbox"),
            os.path.join(HOMES["cache"], "mesa_shader_cache")}
# Milliseconds between the response that set the cookie and the kill of every process.
KILL_DELAYS_MS = (0, 20, 100)
REQUIRED_FROM_MS = 100  # from this delay on the cookie must be kept


def start_on_keep(query, name, event):
    set_start_page(f"/test/keep{query}")
    since = server.mark()
    shell = Shell(name=name)
    shell.window()
    return shell, server.wait_report(since=since, page="keep", event=event)


def cookies_of(header):
    return dict(part.split("=", 1) for part in header.split("; ") if "=" in part)


def exposed_paths():
    """Paths under the homes (other than NOT_OURS) that another user could read: every
    folder on the way open to others (group or world search) and the entry itself readable."""
    exposed = []
    for home in HOMES.values():
        for folder, dirs, files in os.walk(home):
            if folder in NOT_OURS:
                dirs[:] = []
                continue
            reachable = all(os.stat(f).st_mode & 0o011 for f in ancestors(home, folder))
            for name in dirs + files:
                path = os.path.join(folder, name)
                if path in NOT_OURS:
                    continue
                if reachable and os.lstat(path).st_mode & 0o044:
                    exposed.append(path)
    return exposed


def ancestors(home, folder):
    """`home` and every folder from it down to `folder`."""
    result, current = [], folder
    while True:
        result.append(current)
        if current == home:
            return result
        current = os.path.dirname(current)


def check_private(what):
    for folder in PROGRAM_FOLDERS:
        check_equal(stat.S_IMODE(os.stat(folder).st_mode), 0o700, f"{what}: mode of {folder}")
    exposed = exposed_paths()
    check(not exposed, f"{what}: readable by other users: {exposed[:10]}")


def open_up_as_an_earlier_version():
    for top in PROGRAM_FOLDERS:
        os.chmod(top, 0o755)
        for folder, dirs, files in os.walk(top):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)


def kill_tree(shell):
    pids = shell.descendants()
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    shell.wait_exit(10)


def sent_time(target, since):
    """When the test application handed the response to `target` to the connection."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for r in server.requests()[since:]:
            if r.method == "SENT" and r.target == target:
                return r.time
        time.sleep(0.002)
    raise TestFailure(f"no response to {target} sent")


def crash_after_cookie(delay_ms):
    """Sets the login cookie, kills every process `delay_ms` after its response, starts
    again and returns (the delay measured, whether the cookie came back)."""
    value = f"kill{delay_ms}"
    set_start_page(f"/test/keep?v={value}")
    since = server.mark()
    shell = Shell(name=f"crash-{delay_ms}")
    sent = sent_time(f"/test/keep?v={value}", since)
    time.sleep(max(0.0, sent + delay_ms / 1000 - time.time()))
    killed = time.time()
    kill_tree(shell)
    shell_after, seen = start_on_keep("", f"after-crash-{delay_ms}", "seen")
    kept = cookies_of(seen.query["server_cookie"]).get("hv_login") == value
    shell_after.quit()
    return (killed - sent) * 1000, kept


def cookie_on_disk(name, value):
    """Whether the web view's cookie file holds the cookie. Read without taking SQLite's
    locks (immutable), so that the program's own writes are never held up by the test."""
    path = os.path.join(PROGRAM_FOLDERS[0], "cookies.sqlite")
    try:
        with contextlib.closing(sqlite3.connect(f"file:{path}?immutable=1", uri=True)) as db:
            return db.execute("SELECT 1 FROM moz_cookies WHERE name = ? AND value = ?",
                              (name, value)).fetchone() is not None
    except sqlite3.Error:
        return False


def test():
    os.umask(0o022)

    # 1. A first session stores everything; a second launch comes and goes meanwhile. How
    # soon the login cookie is in the file is measured on the way.
    set_start_page("/test/keep?v=ilk")
    since = server.mark()
    shell = Shell(name="first")
    sent = sent_time("/test/keep?v=ilk", since)
    wait_for(lambda: cookie_on_disk("hv_login", "ilk"), 10, "the login cookie in the file",
             interval=0.001)
    log(f"login cookie in cookies.sqlite {(time.time() - sent) * 1000:.1f} ms after its "
        "response was sent")
    server.wait_report(since=since, page="keep", event="stored")
    second = Shell(["halvora://projeler"], name="second-launch")
    second.check_exit(0, what="exit of the second launch")
    shell.quit()
    check_private("after a session under umask 022")

    # 2. As an earlier version left them: open to others. The next start tightens them in
    # place and reads what they hold.
    open_up_as_an_earlier_version()
    shell, seen = start_on_keep("", "restart", "seen")
    shell.quit()
    server_cookies = cookies_of(seen.query["server_cookie"])
    check_equal(server_cookies.get("hv_login"), "ilk", "login cookie sent after a restart")
    check_equal(server_cookies.get("hv_page"), "ilk", "page's cookie sent after a restart")
    check("hv_session" not in server_cookies,
          f"session cookie sent after a restart: {seen.query['server_cookie']!r}")
    check_equal(cookies_of(seen.query["page_cookie"]), {"hv_page": "ilk"},
                "document.cookie after a restart (the login cookie is HttpOnly)")
    check_equal(seen.query["local"], "ilk", "local storage after a restart")
    check_equal(seen.query["idb"], "ilk", "IndexedDB after a restart")
    check_private("after a start on folders open to others")

    # 3. Killed right after the cookie was set.
    results = [(delay, *crash_after_cookie(delay)) for delay in KILL_DELAYS_MS]
    for delay, measured, kept in results:
        log(f"SIGKILL {measured:.0f} ms after the Set-Cookie response was sent "
            f"(asked {delay} ms): cookie {'kept' if kept else 'LOST'}")
    # Shorter delays are measured, not required: a kill that lands before the network
    # process has read the response loses the cookie with any store, and on a loaded machine
    # that can take a few milliseconds.
    lost = [f"{measured:.0f} ms" for delay, measured, kept in results
            if not kept and delay >= REQUIRED_FROM_MS]
    check(not lost, f"the login cookie was lost after a kill at {lost}")


if __name__ == "__main__":
    main(test)
