#!/usr/bin/env python3
"""A page that takes memory without end is ended, not the machine.

/test/leak keeps 64 MiB more every 100 ms. The program's bound is a quarter of the
machine's memory, between 1.5 and 4 GiB (a page's process is ended 1 GiB below it, but not
below 1 GiB); on a machine of 8 GiB or more the program's whole tree (proportional set size,
summed) never passes that bound plus 300 MB. The page's process is ended: one line on
standard error, and the shell's page "Sayfa çok fazla bellek kullandı" in its place; its
Try again button loads /test/leak again.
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


def test():
    bound = bound_bytes()
    log(f"the program's bound: {bound // MIB} MiB")
    shell, window = start_on(LEAK_PATH, "memory_bound", "leak")
    watch = PeakWatch(shell)
    started = time.time()
    try:
        wait_page(window, "too-much-memory", "Sayfa çok fazla bellek kullandı", "Tekrar dene",
                  LEAK_PATH, timeout=60)
        log(f"the shell's page {time.time() - started:.1f} s after the page started taking")
        taken = [int(r.query["mib"]) for r in server.find(page="leak", event="taken")]
        log(f"the page reported up to {max(taken, default=0)} MiB taken")
        check_equal(len(memory_lines(shell)), 1, "lines about the memory on standard error")
    finally:
        peak = watch.end()
    log(f"peak of the tree: {peak // MIB} MiB (bound {bound // MIB} + 300 MiB allowed)")
    # Below 8 GiB a page's process keeps 1 GiB, close to the program's bound of 1.5 GiB.
    if machine_bytes() >= 8 * 1024 * MIB:
        check(peak <= bound + 300 * 1000 * 1000,
              f"the tree took {peak // MIB} MiB, past the bound {bound // MIB} MiB + 300 MB")

    # Try again: the page is loaded again (and takes memory again).
    since = server.mark()
    press_try_again(window)
    server.wait_report(since=since, page="leak", event="loaded", timeout=20)
    check(shell.running(), "the program ended")
    shell.quit()


if __name__ == "__main__":
    main(test)
