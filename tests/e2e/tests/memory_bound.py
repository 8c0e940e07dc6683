#!/usr/bin/env python3
"""A page that takes memory without end is ended, not the machine.

/test/leak keeps 64 MiB more every 100 ms. The program's bound is a quarter of the
machine's memory, between 1.5 and 4 GiB (a page's process is ended 1 GiB below it, but not
below 1 GiB); on a machine of 8 GiB or more the program's whole tree (proportional set size,
summed) never passes that bound plus 300 MB. The page's process is ended: one line on
standard error, and the shell's page "Sayfa çok fazla bellek kullandı" in its place; its
Try again button loads /test/leak again.

The same page taking memory from a script that never yields (/test/leak?block=1) holds the
thread that would tell the window: its process ends itself, and the window shows the same
page, within the same bound.
"""

import threading
import time

from e2e_util import check, check_equal, log, main, server
from error_pages import press_try_again, wait_page
from navigation import start_on

LEAK_PATH = "/test/leak"
MEMORY_LINE = "Sayfa cok fazla bellek kullandi ve kapatildi, hata sayfasi gosterildi: https://"
MIB = 1024 * 1024


def machine_bytes():
    with open("/proc/meminfo") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("MemTotal:")) * 1024


def bound_bytes():
    """The shell's rule for the machine at hand."""
    return min(max(machine_bytes() // 4 // MIB, 1536), 4096) * MIB


class PeakWatch:
    """Reads the tree's memory until stopped; keeps the largest figure seen."""

    def __init__(self, shell):
        self.shell, self.peak, self.stop = shell, 0, threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, (self.shell.pss_kib() or 0) * 1024)
            time.sleep(0.05)

    def end(self):
        self.stop.set()
        self.thread.join()
        return self.peak


def memory_lines(shell):
    return [line for line in shell.stderr_lines() if line.startswith(MEMORY_LINE)]


def ended_within_bound(path, name):
    """Starts the program on `path`, waits for its page for too much memory in place of the
    page, and checks the tree's peak on the way. Returns the program and its window."""
    bound = bound_bytes()
    shell, window = start_on(path, name, "leak")
    watch = PeakWatch(shell)
    started = time.time()
    try:
        wait_page(window, name, "Sayfa çok fazla bellek kullandı", "Tekrar dene", path,
                  timeout=60)
        log(f"the shell's page {time.time() - started:.1f} s after the page started taking")
        check_equal(len(memory_lines(shell)), 1, "lines about the memory on standard error")
    finally:
        peak = watch.end()
    log(f"peak of the tree: {peak // MIB} MiB (bound {bound // MIB} + 300 MiB allowed)")
    # Below 8 GiB a page's process keeps 1 GiB, close to the program's bound of 1.5 GiB.
    if machine_bytes() >= 8 * 1024 * MIB:
        check(peak <= bound + 300 * 1000 * 1000,
              f"the tree took {peak // MIB} MiB, past the bound {bound // MIB} MiB + 300 MB")
    return shell, window


def test():
    log(f"the program's bound: {bound_bytes() // MIB} MiB")
    shell, window = ended_within_bound(LEAK_PATH, "too-much-memory")
    taken = [int(r.query["mib"]) for r in server.find(page="leak", event="taken")]
    log(f"the page reported up to {max(taken, default=0)} MiB taken")

    # Try again: the page is loaded again (and takes memory again).
    since = server.mark()
    press_try_again(window)
    server.wait_report(since=since, page="leak", event="loaded", timeout=20)
    check(shell.running(), "the program ended")
    shell.quit()

    # A script that never yields: the process ends itself, the same page is shown, and it
    # is not loaded again behind the user's back.
    shell, window = ended_within_bound(LEAK_PATH + "?block=1", "too-much-memory-blocked")
    since = server.mark()
    time.sleep(2)
    check_equal(server.find(since=since, path=LEAK_PATH), [], "loads of the page afterwards")
    check(shell.running(), "the program ended")
    shell.quit()


if __name__ == "__main__":
    main(test)
