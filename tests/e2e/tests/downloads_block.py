#!/usr/bin/env python3
"""Measurement, not a pass/fail test (not registered with CTest): how long the window's main
loop is blocked while a 500 MB download is put in place on another file system (a tmpfs).

A probe calls the application's exported action list over the session bus
(org.gtk.Actions.List), which GTK answers on the main thread, back to back for the whole run,
and records each call's round trip. A round trip far above the usual one means the main loop
was busy for about that long. Printed: the longest round trip while the file was being put in
place (from the moment the temporary file was complete to the moment the file was shown),
the longest over the whole run, and the median.

    tests/e2e/harness/run-e2e.sh build/default/src/entry/halvora-desktop \\
        tests/e2e/tests/downloads_block.py

Environment: HV_BLOCK_MB (default 500), the size of the download in MiB.
"""

import glob
import os
import statistics
import subprocess
import threading
import time

from e2e_util import (APP_ID, APP_OBJECT_PATH, DOWNLOADS_PRIVATE_FOLDER, WORK_DIR, check, log,
                      main, mount_tmpfs, recorder, save_as, server, wait_for)
from navigation import block_centre, start_on

MIB = 1024 * 1024


class MainLoopProbe:
    def __init__(self):
        self.samples = []  # (start, round trip) in seconds
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        args = ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                APP_OBJECT_PATH, "--method", "org.gtk.Actions.List"]
        while not self._stop.is_set():
            start = time.monotonic()
            subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=120)
            self.samples.append((start, time.monotonic() - start))

    def stop(self):
        self._stop.set()
        self._thread.join(130)

    def longest(self, since=0.0, until=float("inf")):
        inside = [rt for start, rt in self.samples if start + rt >= since and start <= until]
        return max(inside) if inside else None


def temporary_files():
    private = glob.glob(os.path.join(DOWNLOADS_PRIVATE_FOLDER, "hv-*"))
    loose = glob.glob("/tmp/hv-indirme-*")  # where a shell without a private folder writes
    return [p for p in private + loose if os.path.isfile(p) and not p.endswith(".wkdownload")]


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def test():
    size = int(os.environ.get("HV_BLOCK_MB", "500")) * MIB
    other = mount_tmpfs(os.path.join(WORK_DIR, "other-fs"), f"{size // MIB + 64}m")
    target = os.path.join(other, "buyuk.bin")
    shell, window = start_on(f"/test/window-open?target=/api/dl/big%3Fname%3Dbuyuk.bin%26size%3D{size}",
                             "downloads-block", "window-open")
    probe = MainLoopProbe()
    wait_for(lambda: len(probe.samples) >= 5, 30, "a few probe calls")
    events = [("clicked", time.monotonic())]
    window.click_page(*block_centre(0))
    save_as(window, target)
    events.append(("dialog answered", time.monotonic()))
    server.wait(path="/api/dl/big")

    complete_at = None

    def temporary_complete():
        nonlocal complete_at
        if any(size_of(p) == size for p in temporary_files()):
            complete_at = time.monotonic()
            return True
        return os.path.exists(target) and size_of(target) == size  # missed it: too quick

    wait_for(temporary_complete, 300, "the temporary file complete", interval=0.01)
    wait_for(lambda: recorder.lines(), 300, "the file shown", interval=0.01)
    shown_at = time.monotonic()
    wait_for(lambda: size_of(target) == size, 30, "the file at the chosen place")
    probe.stop()
    check(shell.running(), "the shell is still running")
    if complete_at:
        events.append(("temporary file complete", complete_at))
    events.append(("file shown", shown_at))
    for name, at in events:
        log(f"{name} at {at - events[0][1]:+.2f} s")
    for start, rt in sorted(probe.samples, key=lambda s: -s[1])[:5]:
        log(f"round trip {rt * 1000:.0f} ms from {start - events[0][1]:+.2f} s")

    typical = statistics.median(rt for _, rt in probe.samples)
    placing = probe.longest(complete_at or shown_at, shown_at)
    log(f"download of {size // MIB} MiB onto another file system, {len(probe.samples)} probe calls")
    log(f"median round trip: {typical * 1000:.0f} ms")
    log(f"longest round trip while the file was put in place: {placing * 1000:.0f} ms "
        f"(placement took {((shown_at - complete_at) if complete_at else 0) * 1000:.0f} ms)")
    log(f"longest round trip over the whole run: {probe.longest() * 1000:.0f} ms")


if __name__ == "__main__":
    main(test)
