#!/usr/bin/env python3
"""Where a start's time goes: the moments of one start of the shell, beside the bare
WebKitGTK program's, from the process start to the first page on the screen.

Runs inside the end-to-end harness (bench/run.sh --timeline). Each candidate starts on the
projects page and is sent on to its twin /test/timeline, which reports the browser's own
timing of the navigation. Seen from outside while it starts:

- exec: the program's execve (strace, main process only: execve and connect calls);
- bus: its first connection to the session bus (GApplication registering its id);
- display: its connection to the X server (the toolkit opening the display);
- network process, web process: the first moment each is among the program's processes;
- window mapped: the main window viewable on the X server;
- request: the first page's GET arriving at the test application (server log);
- response: the page's response fully received (the browser's responseEnd);
- first paint: the page's header colour on the screen (read from the X server);
- load event: the page's own load event (the browser's loadEventStart).

Each moment is printed in milliseconds after exec with the step before it; the shell's
steps beside the bare program's show which part of the time is the shell's own. Median
over --runs starts (default 3) of each, one at a time, alternating.

    timeline.py --bare <program> [--runs N] [--shell LABEL=PROGRAM[,NAME=VALUE...]]...
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))

from bench import end_tree, more_shells, run_benchmark  # noqa: E402
from e2e_util import (APP_ORIGIN, BINARY, PROJECTS_PATH, WORK_DIR, TestFailure,  # noqa: E402
                      bus_name_owned, log, server, set_start_page, wait_for)
from screen_typing import ScreenTyper  # noqa: E402
from x11_probe import X11Probe  # noqa: E402

START_URL = APP_ORIGIN + PROJECTS_PATH
HEADER_RGB = (43, 74, 203)  # the page's header
STEPS = ["exec", "bus", "display", "network process", "web process", "window mapped",
         "request", "response", "first paint", "load event"]


class Traced:
    """A program run under strace (main process only), so that its execve and connect
    calls carry the kernel's timestamps."""

    def __init__(self, label, args, env):
        self.label = label
        self.trace = os.path.join(WORK_DIR, f"timeline-{label}.strace")
        with open(os.path.join(WORK_DIR, f"timeline-{label}.out"), "ab") as sink:
            self.proc = subprocess.Popen(
                ["strace", "-ttt", "-qq", "-e", "trace=execve,connect", "-o", self.trace,
                 *args], stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.STDOUT,
                env={**os.environ, **env}, cwd=WORK_DIR, start_new_session=True)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def descendants(self):
        found, todo = [], [self.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            try:
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
            except OSError:
                pass
        return found

    def syscalls(self):
        """(time, line) of the traced calls."""
        out = []
        with open(self.trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                stamp, _, rest = line.partition(" ")
                try:
                    out.append((float(stamp), rest))
                except ValueError:
                    pass
        return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def window_geometry(window_id):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window_id)],
                         capture_output=True, text=True, timeout=10).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def one_start(label, args, env, window_name, quit_over_bus):
    if quit_over_bus:
        wait_for(lambda: not bus_name_owned(), 20, "the application id to be free")
    set_start_page("/test/timeline")
    since = server.mark()
    probe = X11Probe()
    typer = ScreenTyper(os.environ["DISPLAY"])
    program = Traced(label, args, env)
    moments = {}
    strip = None
    needle = bytes((HEADER_RGB[2], HEADER_RGB[1], HEADER_RGB[0]))
    try:
        deadline = time.time() + 60
        while "first paint" not in moments:
            now = time.time()
            if now > deadline or not program.running():
                raise TestFailure(f"{label}: no page on the screen within 60 s")
            for pid in program.descendants():
                name = comm(pid)
                if name.startswith("WebKitWebProces"):
                    moments.setdefault("web process", now)
                elif name.startswith("WebKitNetworkPr"):
                    moments.setdefault("network process", now)
            if strip is None:
                windows = probe.viewable_windows(window_name)
                if windows:
                    moments["window mapped"] = now
                    x, y = window_geometry(windows[0])
                    strip = (x + 40, y, 1, 120)  # down through the menu bar and the header
            elif needle in typer.grab(*strip)[0]:
                moments["first paint"] = now
            time.sleep(0.001)
        report = server.wait_report(30, since, page="timeline", event="loaded")
    finally:
        end_tree(program, quit_over_bus)
        probe.close()
        typer.close()
    calls = program.syscalls()
    for stamp, line in calls:
        if line.startswith("execve("):
            moments.setdefault("exec", stamp)
        elif line.startswith("connect(") and ".X11-unix" in line:
            moments.setdefault("display", stamp)
        elif line.startswith("connect(") and "dbus" in line:
            moments.setdefault("bus", stamp)
    first = server.find(since, path=PROJECTS_PATH, method="GET")
    if first:
        moments["request"] = first[0].time
    q = report.query
    if "responseEnd" in q:
        moments["response"] = float(q["responseEnd"]) / 1000
    if "loadEventStart" in q:
        moments["load event"] = float(q["loadEventStart"]) / 1000
    zero = moments["exec"]
    return {k: (v - zero) * 1000 for k, v in moments.items()}


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bare", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--shell", action="append", default=[],
                   metavar="LABEL=PROGRAM[,NAME=VALUE...]",
                   help="another build of the shell, or the shell with more environment")
    opts = p.parse_args()
    if shutil.which("strace") is None:
        log("SKIP: strace is not installed (apt-get install strace)")
        sys.exit(77)
    candidates = [("shell", [BINARY], {}, "^Halvora$", True),
                  ("bare", [opts.bare, START_URL], {}, "^Bare WebKitGTK$", False)]
    for label, program, env in more_shells(opts.shell, []):
        candidates.append((label, [program], env, "^Halvora$", True))
    results = {c[0]: [] for c in candidates}
    for n in range(opts.runs + 1):  # the first start of each warms the caches: discarded
        for label, args, env, window, bus in candidates:
            moments = one_start(label, args, env, window, bus)
            if n:
                results[label].append(moments)
            log(f"start {n + 1} {label}: " + ", ".join(
                f"{k} {moments[k]:.0f}" for k in STEPS if k in moments)
                + ("" if n else "  (warm-up, discarded)"))
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"\nstart-up timeline, ms after exec, median of {opts.runs} starts each "
          f"(load average now {load}); 'step' is the time since the moment above it")
    others = [c[0] for c in candidates[2:]]
    print(f"{'moment':<18}{'shell':>9}{'step':>8}{'share':>8}{'bare':>9}{'step':>8}"
          f"{'shell-bare step':>17}" + "".join(f"{o:>16}" for o in others))
    medians = {label: {k: statistics.median([r[k] for r in runs if k in r])
                       for k in STEPS if any(k in r for r in runs)}
               for label, runs in results.items()}
    total = {label: max(m.values()) for label, m in medians.items()}
    previous = {label: 0.0 for label in results}
    for k in sorted(STEPS, key=lambda k: medians["shell"].get(k, 1e9)):
        row = f"{k:<18}"
        steps = {}
        for label in ("shell", "bare"):
            value = medians[label].get(k)
            if value is None:
                row += f"{'-':>9}{'':>8}" + ("" if label == "bare" else f"{'':>8}")
                continue
            steps[label] = value - previous[label]
            previous[label] = max(previous[label], value)
            row += f"{value:>9.0f}{steps[label]:>8.0f}"
            if label == "shell":
                row += f"{100 * steps[label] / total['shell']:>7.0f}%"
        row += f"{steps['shell'] - steps['bare']:>17.0f}" if len(steps) == 2 else f"{'':>17}"
        for label in others:  # the variants' moments
            value = medians[label].get(k)
            row += f"{value:>16.0f}" if value is not None else f"{'-':>16}"
        print(row)


if __name__ == "__main__":
    run_benchmark(main)
