#!/usr/bin/env python3
"""Benchmark of the page command channel (not a test: it checks nothing, it prints figures).

The page /test/channel-bench times, after 300 warm-up calls, 30 batches of 100 sequential
calls of plugin:app|version (the page's clock is too coarse for one small call: each batch
gives one per-call figure), then 30 calls with a 1 MB argument (plugin:app|version with a
1 MB member: up only) and 30 with a 1 MB argument that comes back whole
(plugin:path|normalize), and reports the medians. Three runs,
each in a fresh shell; the figures are printed one line per run.

    tests/e2e/harness/run-e2e.sh build/default/src/entry/halvora-desktop \
        tests/e2e/bench/channel_bench.py
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))

from e2e_util import Shell, log, main, server, set_start_page  # noqa: E402

RUNS = 3


def bench():
    for run in range(1, RUNS + 1):
        set_start_page("/test/channel-bench")
        since = server.mark()
        shell = Shell(name=f"bench-{run}")
        shell.window()
        done = server.wait_report(since=since, timeout=120, page="channel-bench", event="done")
        q = done.query
        log(f"run {run}: small call median {q['small_ms']} ms; 1 MB argument "
            f"{q['up_ms']} ms; 1 MB argument and 1 MB answer {q['both_ms']} ms")
        shell.quit()


if __name__ == "__main__":
    main(bench)
