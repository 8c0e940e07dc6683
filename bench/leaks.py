#!/usr/bin/env python3
"""Leak check: many in-application navigations through the real binary.

Runs inside the end-to-end harness (bench/run.sh --leaks starts it there). Starts the
shell, then navigates it N times (default 1,000), alternating the two ways a user moves the
window without the page: a deep link delivered over the session bus the way a second launch
delivers it (org.gtk.Application.Open with halvora://projeler?n=K) and the menu's New
Project (the application action over the bus). Each navigation waits for the projects
page's own load report before the next. Prints the RSS of the shell's process and of the
web process every 100 navigations, and the two figures the goals name: the shell's growth
from the first 100 to the end, and the web process's size at the end next to its size
after the first 100.

    leaks.py [--navigations N]
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench import Program, end_tree, run_benchmark  # noqa: E402
from e2e_util import (ACTION_NEW_PROJECT, APP_ID, APP_OBJECT_PATH, BINARY, TestFailure,  # noqa: E402
                      log, server, wait_bus_name)

WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of a process's name


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def web_process(program):
    for pid in program.descendants():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == WEB_PROCESS:
                    return pid
        except OSError:
            pass
    return None


def bus_call(method, *args):
    done = subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                           APP_OBJECT_PATH, "--method", method, *args],
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise TestFailure(f"{method} failed: {done.stderr.strip()}")


def navigate(n):
    if n % 2:
        bus_call("org.gtk.Application.Open", f"['halvora://projeler?n={n}']", "", "{}")
    else:
        bus_call("org.gtk.Actions.Activate", ACTION_NEW_PROJECT, "[]", "{}")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--navigations", type=int, default=1000)
    opts = p.parse_args()

    since = server.mark()
    program = Program("shell", [BINARY])
    rows = []
    try:
        server.wait_report(60, since, page="projeler", event="loaded")
        wait_bus_name()

        def sample(n):
            web = web_process(program)
            row = (n, rss_kib(program.pid), rss_kib(web) if web else None)
            rows.append(row)
            log(f"after {n:>5} navigations: shell {row[1] / 1024:7.1f} MiB, web process "
                f"{(row[2] or 0) / 1024:7.1f} MiB")

        sample(0)
        for n in range(1, opts.navigations + 1):
            mark = server.mark()
            navigate(n)
            server.wait_report(30, mark, page="projeler", event="loaded")
            if n % 100 == 0 or n == opts.navigations:
                sample(n)
    finally:
        end_tree(program, quit_over_bus=True)

    base = next((r for r in rows if r[0] >= 100), rows[0])
    last = rows[-1]
    print(f"\nshell RSS: {rows[0][1] / 1024:.1f} MiB at start, {base[1] / 1024:.1f} MiB after "
          f"{base[0]}, {last[1] / 1024:.1f} MiB after {last[0]}: "
          f"{(last[1] - base[1]) / 1024:+.1f} MiB since {base[0]} "
          f"({(last[1] - rows[0][1]) / 1024:+.1f} MiB since the start)")
    later = [r[1] for r in rows if r[0] >= base[0]]
    print(f"shell RSS from {base[0]} on: between {min(later) / 1024:.1f} and "
          f"{max(later) / 1024:.1f} MiB (a leak climbs; caches come and go)")
    if base[2] and last[2]:
        print(f"web process RSS: {base[2] / 1024:.1f} MiB after {base[0]}, "
              f"{last[2] / 1024:.1f} MiB after {last[0]} ({100 * (last[2] / base[2] - 1):+.1f} %)")


if __name__ == "__main__":
    run_benchmark(main)
