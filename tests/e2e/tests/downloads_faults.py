#!/usr/bin/env python3
"""Downloads against a server that behaves like real networks do, saved onto other file
systems (tmpfs mounted in the test's namespace):

- two overlapping downloads of one address, with the same file name, both arrive byte for
  byte at their two chosen places; cancelling the dialog of a later one leaves the one still
  arriving intact;
- a body cut off before its announced length leaves nothing at the chosen path and no
  temporary file, and says so on standard error;
- a slow download shows its progress over the page after about a second; its cancel
  button ends it and removes its temporary file, and the indicator goes away;
- a copy that fails (the target's file system is full) leaves the file already at the
  target unchanged and no partial copy beside it;
- all along, no temporary download file is ever readable by other users.
"""

import os
import urllib.parse

from e2e_util import (DOWNLOAD_NOT_PLACED, DOWNLOADS_PRIVATE_FOLDER, WORK_DIR, PrivacyWatch,
                      Window, cancel_dialog, check, check_equal, download_bytes, log, main,
                      mount_tmpfs, release_download, save_as, screenshot, server, wait_dialog,
                      wait_for, window_pixels)
from navigation import block_centre, start_on

PRIVATE = DOWNLOADS_PRIVATE_FOLDER

# Held half-way until the test releases them: still arriving while the test acts.
HELD = "/api/dl/slow?name=rapor.bin&size=400000&ms=400&hold=ab"
HELD_C = "/api/dl/slow?name=rapor.bin&size=400000&ms=400&hold=c"
CUT = "/api/dl/cut?name=kesik.bin&size=228896&send=5000"
LONG = "/api/dl/slow?name=yavas.bin&size=3000000&ms=2000&hold=never"
TO_FULL = "/api/dl/slow?name=sigmaz.bin&size=150000&ms=200"
TARGETS = [HELD, HELD, HELD_C, HELD_C, CUT, LONG, TO_FULL]


def private_files():
    """The temporary download files in the private folder (not its lock file)."""
    if not os.path.isdir(PRIVATE):
        return []
    return sorted(n for n in os.listdir(PRIVATE) if n.startswith("hv-indirme-"))


def temporaries_in(folder):
    return [n for n in os.listdir(folder) if n.startswith("hv-indirme-")]


def has_bytes(path, expected):
    try:
        with open(path, "rb") as f:
            return f.read() == expected
    except OSError:
        return False


def test():
    other = mount_tmpfs(os.path.join(WORK_DIR, "other-fs"), "64m")
    tiny = mount_tmpfs(os.path.join(WORK_DIR, "tiny-fs"), "256k")
    watch = PrivacyWatch([WORK_DIR, os.environ["HOME"]])
    query = urllib.parse.urlencode([("target", t) for t in TARGETS])
    shell, window = start_on(f"/test/window-open?{query}", "downloads-faults", "window-open")
    x, y = block_centre(0)
    stderr_lines = lambda: [l for l in shell.stderr_lines()  # noqa: E731
                            if l.startswith(DOWNLOAD_NOT_PLACED)]

    # 1. Two overlapping downloads of one address, one file name, two places.
    body = download_bytes(400000)
    a, b = os.path.join(other, "a", "rapor.bin"), os.path.join(other, "b", "rapor.bin")
    os.makedirs(os.path.dirname(a))
    os.makedirs(os.path.dirname(b))
    since = server.mark()
    window.click_page(x, y)
    check_equal(Window(wait_dialog(window)).transient_for(), window.id,
                "the window the save dialog is transient for")
    save_as(window, a)
    window.click_page(x, y)
    save_as(window, b)
    check_equal(len(server.find(since=since, path="/api/dl/slow")), 2, "downloads requested")
    check(not os.path.exists(a) and not os.path.exists(b), "a held download has ended")
    release_download("ab")
    wait_for(lambda: has_bytes(a, body) and has_bytes(b, body), 40,
             "both downloads byte for byte at their chosen places")
    check_equal(private_files(), [], "temporary files after both downloads")

    # 2. A later download cancelled in its dialog while one is still arriving.
    c = os.path.join(other, "c.bin")
    window.click_page(x, y)
    save_as(window, c)
    window.click_page(x, y)
    wait_for(lambda: len(server.find(since=since, path="/api/dl/slow")) == 4, 20,
             "the fourth download requested")
    cancel_dialog(wait_dialog(window))
    check(not os.path.exists(c), "a held download has ended")
    release_download("c")
    wait_for(lambda: has_bytes(c, body), 40, "the download still arriving, complete")
    check_equal(private_files(), [], "temporary files after a cancelled dialog")
    check_equal(stderr_lines(), [], "messages so far")

    # 3. A body cut off early: nothing at the chosen path, no temporary file, a message.
    cut = os.path.join(other, "kesik.bin")
    window.click_page(x, y)
    save_as(window, cut)
    wait_for(lambda: stderr_lines(), 20, "a message about the cut-off download")
    log(f"message: {stderr_lines()}")
    check(not os.path.exists(cut), "a cut-off download was put at the chosen path")
    check_equal(temporaries_in(other), [], "temporary files beside the chosen path")
    check_equal(private_files(), [], "temporary files after a cut-off download")

    # 4. Progress of a slow download over the page, and its cancel button.
    width, height = window.inner_size()
    left, _, top, _ = window.frame_extents()
    corner = (left + width - 480, top + height - 100, 480, 100)
    baseline = window_pixels(window, *corner)
    slow = os.path.join(other, "yavas.bin")
    window.click_page(x, y)
    save_as(window, slow)
    wait_for(lambda: private_files(), 10, "the slow download's temporary file")
    wait_for(lambda: window_pixels(window, *corner) != baseline, 10,
             "the progress indicator in the bottom right corner")
    screenshot("download-progress")
    check(private_files(), "the download ended before its progress was shown")
    # The cancel button is the row's last item, 16 px from the corner plus its margin.
    window.click(left + width - 16 - 8 - 30, top + height - 16 - 6 - 14)
    wait_for(lambda: not private_files(), 10, "the temporary file removed after cancel")
    wait_for(lambda: window_pixels(window, *corner) == baseline, 10,
             "the progress indicator gone")
    check(not os.path.exists(slow), "a cancelled download was put at the chosen path")
    check_equal(len(stderr_lines()), 1, "messages after a cancel (the cut-off one only)")

    # 5. A copy onto a file system that fills up: the file already there stays as it was.
    keep = os.path.join(tiny, "keep.bin")
    old = b"E" * 200000
    with open(keep, "wb") as f:
        f.write(old)
    window.click_page(x, y)
    save_as(window, keep, replace=True)
    wait_for(lambda: len(stderr_lines()) == 2, 20, "a message about the failed copy")
    log(f"message: {stderr_lines()[-1]}")
    check(has_bytes(keep, old), "the file at the target was changed by a failed copy")
    check_equal(temporaries_in(tiny), [], "partial copies beside the target")

    check(shell.running(), "the shell is still running")
    check_equal(os.stat(PRIVATE).st_mode & 0o777, 0o700, "the private folder's mode")
    exposed = watch.stop()
    log(f"temporary download files seen: {len(watch.seen)}")
    check(watch.seen, "no temporary download file was ever seen: the watch saw nothing")
    check_equal(exposed, [], "temporary download files readable by other users")


if __name__ == "__main__":
    main(test)
