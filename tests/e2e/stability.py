#!/usr/bin/env python3
"""Runs end-to-end tests again and again, on a quiet machine and beside a CPU load, and
tells which ever fail and how.

    tests/e2e/stability.py [--build DIR] [--quiet N] [--loaded M] [--results FILE] [TEST ...]
    tests/e2e/stability.py --table FILE [FILE ...]

Each named test (every end-to-end test of the build when none is named, the Wayland ones
too: `start`, `spelling`, `wayland_shell`, ...) runs N times in a row on the machine as it
is, then M times with every core this process may run on (its CPU affinity: the slice that
`taskset` gave it, or the whole machine) kept busy by a plain busy loop at normal priority.
Rounds go over all the chosen tests before
the next round starts, so a run cut short still has a result for each test. Each run is the
test as CTest runs it (`ctest -R ^e2e.<name>$`); its output is kept beside the results file,
and a line per run is appended to the results file (tab-separated: phase, test, outcome,
seconds, first failure line) as soon as the run ends. At the end, or with --table for a
results file of an earlier or unfinished run (or of several runs side by side, taken
together), a table per test: passes and failures in each
phase, the slowest run, and each distinct failure line.

Not a CI stage: it takes hours for the whole suite. It needs what the end-to-end tests need
(a built tree; root for the harness's namespaces).
"""

import argparse
import collections
import os
import re
import signal
import subprocess
import sys
import time

FAILURE_LINE = re.compile(r"\] FAIL: .*|e2e: (ERROR|TIMEOUT): .*|timed out after .*|"
                          r"Traceback .*|\*\*\*Timeout.*|Segmentation fault.*|Aborted.*|"
                          r"line \d+: syntax error.*")


def e2e_tests(build):
    """The names of the build's end-to-end tests (X11 and Wayland), in CTest's order."""
    out = subprocess.run(["ctest", "--test-dir", build, "-N", "-L", "^(e2e|wayland)$"],
                         check=True, capture_output=True, text=True).stdout
    return re.findall(r"Test\s+#\d+: e2e\.(\S+)", out)


class BusyLoad:
    """Every core this process may run on busy with a plain loop at normal priority, for as
    long as it is held. The cores are those of its affinity, not the machine's: under
    `taskset -c 4-5` the tests and the loops share those two, as on a two-core CI machine;
    a loop a core of the machine would leave the slice with several loops a core."""

    def __init__(self):
        self.procs = []

    def __enter__(self):
        for _ in range(len(os.sched_getaffinity(0))):
            self.procs.append(subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                               start_new_session=True))
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
            proc.wait()


def run_once(build, name, log_path):
    """Runs e2e.<name> once through CTest: (outcome, seconds, failure lines)."""
    started = time.monotonic()
    with open(log_path, "w", encoding="utf-8") as log:
        status = subprocess.run(["ctest", "--test-dir", build, "-R", f"^e2e\\.{name}$",
                                 "--output-on-failure"], stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL).returncode
    seconds = time.monotonic() - started
    with open(log_path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    if "***Skipped" in text:
        outcome = "skipped"
    elif status == 0 and "100% tests passed" in text:
        outcome = "pass"
    else:
        outcome = "fail"
    lines = [m.group(0).strip() for m in FAILURE_LINE.finditer(text)] if outcome == "fail" else []
    if outcome == "fail" and not lines:
        lines = [f"ctest exit status {status} (no failure line: see {log_path})"]
    return outcome, seconds, lines


def record(results, phase, name, outcome, seconds, lines):
    first = (lines[0] if lines else "").replace("\t", " ")[:300]
    with open(results, "a", encoding="utf-8") as f:
        f.write(f"{phase}\t{name}\t{outcome}\t{seconds:.1f}\t{first}\n")


def table(results_files):
    """The per-test table of one or more results files."""
    rows = collections.OrderedDict()
    lines = []
    for results in results_files:
        with open(results, encoding="utf-8") as f:
            lines.extend(f)
    for line in lines:
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 5:
            continue
        phase, name, outcome, seconds, failure = parts
        row = rows.setdefault(name, {"quiet": collections.Counter(),
                                     "loaded": collections.Counter(), "slowest": 0.0,
                                     "failures": collections.Counter()})
        row[phase][outcome] += 1
        row["slowest"] = max(row["slowest"], float(seconds))
        if failure:
            row["failures"][f"{phase}: {failure}"] += 1
    out = [f"{'test':<18} {'quiet pass/runs':>15} {'loaded pass/runs':>16} {'slowest s':>9}"]
    for name, row in rows.items():
        def cell(phase):
            c = row[phase]
            runs = sum(c.values()) - c["skipped"]
            return f"{c['pass']}/{runs}" + (f" ({c['skipped']} skipped)" if c["skipped"] else "")
        out.append(f"{name:<18} {cell('quiet'):>15} {cell('loaded'):>16} {row['slowest']:>9.1f}")
        for failure, count in row["failures"].items():
            out.append(f"    {count}× {failure}")
    bad = [n for n, r in rows.items() if r["quiet"]["fail"] or r["loaded"]["fail"]]
    out.append(f"{len(rows)} tests, {len(bad)} with a failure" + (f": {' '.join(bad)}"
                                                                   if bad else ""))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tests", nargs="*", help="test names (default: every e2e test)")
    parser.add_argument("--build", default="build/default", help="the build tree")
    parser.add_argument("--quiet", type=int, default=10, help="runs on the machine as it is")
    parser.add_argument("--loaded", type=int, default=5,
                        help="runs beside a busy loop on each core")
    parser.add_argument("--results", help="results file (default: <build>/stability/results.tsv)")
    parser.add_argument("--table", metavar="FILE", nargs="+",
                        help="only print the table of these results files")
    opts = parser.parse_args()
    if opts.table:
        print(table(opts.table))
        return 0

    names = opts.tests or e2e_tests(opts.build)
    results = opts.results or os.path.join(opts.build, "stability", "results.tsv")
    logs = os.path.join(os.path.dirname(os.path.abspath(results)), "logs")
    os.makedirs(logs, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    def rounds(phase, count):
        for n in range(1, count + 1):
            for name in names:
                log_path = os.path.join(logs, f"{name}.{phase}.{n}.log")
                outcome, seconds, lines = run_once(opts.build, name, log_path)
                record(results, phase, name, outcome, seconds, lines)
                print(f"{phase} {n}/{count} {name}: {outcome} in {seconds:.1f} s"
                      + (f" — {lines[0]}" if lines else ""), flush=True)

    rounds("quiet", opts.quiet)
    if opts.loaded:
        with BusyLoad():
            rounds("loaded", opts.loaded)
    print(table([results]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
