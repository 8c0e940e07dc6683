#!/usr/bin/env python3
"""Start-up and memory of the shell next to a bare WebKitGTK program and Chromium's app mode.

Runs inside the end-to-end harness (bench/run.sh starts it there), so every candidate sees
the same private network, the same test application and the same display. Each round starts
every candidate once, in an order that rotates from round to round, one at a time:

- start: seconds from the process start to the projects page's own load report (the page
  reports its load event to the test application, whoever shows it);
- PSS: proportional set size summed over the program and every process it started (web,
  network and sandbox helpers; Chromium's zygotes and renderers), read once it has settled
  after the load (no sooner than 3 s after it: work deferred until the page is on the screen
  counts); beside it the tree's private memory and its written memory (Pss_Dirty); the
  private figure's clean part, like PSS, moves when other programs on the machine map the
  same libraries, the written figure does not.

The first round warms the disk cache and the programs' data folders and is discarded unless
it is the only one. Prints each round, then per candidate the median, and the shell's
ratios to the others.

    bench.py --bare <program> [--rounds N] [--chromium auto|no]
             [--shell LABEL=PROGRAM[,NAME=VALUE...]]...
             [--env LABEL:NAME=VALUE]...
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "e2e", "lib"))

from e2e_util import (APP_ORIGIN, BINARY, PROJECTS_PATH, WORK_DIR, Shell,  # noqa: E402
                      TestFailure, activate_action, bus_name_owned, log, server, wait_for)

START_URL = APP_ORIGIN + PROJECTS_PATH


class Program:
    """One run of a candidate. Uses the end-to-end helpers' process-tree walk and PSS sum."""

    def __init__(self, label, args, env=None):
        self.label = label
        child_env = dict(os.environ)
        child_env.update(env or {})
        out = os.path.join(WORK_DIR, f"bench-{label}.out")
        with open(out, "ab") as sink:
            self.started = time.time()
            self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=sink,
                                         stderr=subprocess.STDOUT, env=child_env, cwd=WORK_DIR,
                                         start_new_session=True)
        self.pid = self.proc.pid

    def descendants(self):
        return Shell.descendants(self)

    def pss_kib(self):
        return Shell.pss_kib(self)

    def uss_kib(self):
        """Private (unshared) memory summed over the tree. Its clean part is mostly library
        code only this tree maps: when other programs on the machine map the same libraries
        (another WebKitGTK program, a test suite running beside), those pages become shared
        and leave this figure, as they leave PSS. `dirty_kib` does not move with them."""
        total = 0
        for pid in self.descendants():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        if line.startswith(("Private_Clean:", "Private_Dirty:")):
                            total += int(line.split()[1])
            except OSError:
                pass
        return total

    def dirty_kib(self):
        """The tree's written memory, each page shared among the processes that map it
        (Pss_Dirty, or Private_Dirty on kernels before 6.0): heaps, stacks, the pictures
        shared between the processes. Other programs never share it, so unlike PSS and the
        private figure it is the same whatever else runs on the machine."""
        total = 0
        for pid in self.descendants():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
            except OSError:
                continue
            value = fields.get("Pss_Dirty", fields.get("Private_Dirty", "0 kB"))
            total += int(value.split()[0])
        return total

    def running(self):
        return self.proc.poll() is None


# Work a program defers until its page is on the screen (the shell's spelling dictionaries,
# loaded a second after its first frame) is part of what it holds after the load: no sample
# taken sooner than this after the load counts.
DEFERRED_WORK_S = 3.0


def settled_pss(program, timeout=10.0, after_load=True):
    """PSS once the tree stops growing: sampled every 0.25 s until four samples in a row
    stay within 1 % of each other (or `timeout` passes), the first of them taken at least
    DEFERRED_WORK_S after the call when `after_load`; the last sample and the private memory
    at that moment, in MiB."""
    samples = []
    counts_from = time.monotonic() + (DEFERRED_WORK_S if after_load else 0)

    def steady():
        if not program.running():
            raise TestFailure(f"{program.label} ended before its memory was read")
        if time.monotonic() < counts_from:
            return False
        samples.append(program.pss_kib() or 0)
        last = samples[-4:]
        return len(last) == 4 and max(last) - min(last) <= 0.01 * max(last)

    try:
        wait_for(steady, timeout + (counts_from - time.monotonic()),
                 f"{program.label}'s memory to settle", interval=0.25)
    except TestFailure:
        if not program.running():
            raise
    return samples[-1] / 1024, program.uss_kib() / 1024


def memory_by_process(program):
    """PSS in MiB of each kind of process in the tree: the command's name, with Chromium's
    process type (--type=renderer, ...) beside it."""
    kinds = {}
    for pid in program.descendants():
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().replace(b"\0", b" ").split()  # Chromium rewrites its own
            pss = 0
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss = int(line.split()[1])
        except OSError:
            continue
        for arg in args:
            if arg.startswith(b"--type="):
                name += " " + arg[7:].decode(errors="replace")
        kinds[name] = kinds.get(name, 0) + pss / 1024
    return kinds


def end_tree(program, quit_over_bus):
    """Ends the program and waits until every process of its tree has gone, so that the
    next candidate starts on a quiet machine."""
    tree = program.descendants()
    if quit_over_bus and program.running():
        activate_action("quit")
        try:
            program.proc.wait(20)
        except subprocess.TimeoutExpired:
            pass
    if program.running():
        program.proc.send_signal(signal.SIGTERM)
        try:
            program.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
    if program.running():
        os.killpg(program.pid, signal.SIGKILL)
        program.proc.wait(10)

    def gone():
        left = [pid for pid in tree if os.path.exists(f"/proc/{pid}")
                and not _is_zombie(pid)]
        if left:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        return not left
    wait_for(gone, 15, f"{program.label}'s processes to end", interval=0.1)


def _is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def more_shells(shells, envs):
    """(label, program, environment) of each further shell asked for on the command line:
    --shell LABEL=PROGRAM[,NAME=VALUE...] and --env LABEL:NAME=VALUE (this build)."""
    for spec in shells:
        label, rest = spec.split("=", 1)
        program, *assignments = rest.split(",")
        yield label, program, dict(a.split("=", 1) for a in assignments)
    for spec in envs:
        label, assignment = spec.split(":", 1)
        name, value = assignment.split("=", 1)
        yield label, BINARY, {name: value}


class Candidate:
    def __init__(self, label, args, env=None, quit_over_bus=False, prepare=None):
        self.label, self.args, self.env = label, args, dict(env or {})
        self.quit_over_bus, self.prepare = quit_over_bus, prepare
        self.start_s, self.pss_mib, self.uss_mib, self.dirty_mib = [], [], [], []
        self.by_process = {}  # PSS by kind of process, last run

    def run_once(self):
        if self.quit_over_bus:
            # The previous shell must have left the bus, or this one would hand over to it.
            wait_for(lambda: not bus_name_owned(), 20, "the application id to be free")
        if self.prepare:
            self.prepare()
        since = server.mark()
        program = Program(self.label, self.args, self.env)
        try:
            report = server.wait_report(60, since, page="projeler", event="loaded")
            start = report.time - program.started
            pss, uss = settled_pss(program)
            dirty = program.dirty_kib() / 1024
            self.by_process = memory_by_process(program)
        finally:
            end_tree(program, self.quit_over_bus)
        return start, pss, uss, dirty


def chromium_candidate(chromium):
    """Chromium's app mode in a real window on the same display. It does not read the
    system CA bundle: it trusts the run's test CA through an NSS database in the run's home
    (~/.pki/nssdb), made here with certutil. One profile folder for the whole benchmark,
    fresh at its start: the first (discarded) round creates it."""
    certutil = shutil.which("certutil")
    ca = os.path.join(os.environ["HV_E2E_RUN"], "tls", "ca.crt")
    if certutil is None:
        log("chromium: certutil (libnss3-tools) is missing; Chromium left out")
        return None
    nssdb = os.path.join(os.environ["HOME"], ".pki", "nssdb")
    os.makedirs(nssdb, exist_ok=True)
    subprocess.run([certutil, "-d", f"sql:{nssdb}", "-N", "--empty-password"], check=True,
                   capture_output=True)
    subprocess.run([certutil, "-d", f"sql:{nssdb}", "-A", "-t", "C,,", "-n", "halvora-e2e-ca",
                    "-i", ca], check=True, capture_output=True)
    profile = os.path.join(WORK_DIR, "chromium-profile")
    args = [chromium, "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-default-browser-check", "--password-store=basic",
            f"--user-data-dir={profile}", f"--app={START_URL}"]
    return Candidate("chromium", args)


def asked_candidates(opts, make, chromium_args=()):
    """The candidates of a benchmark, each made by `make(label, args, env=None,
    quit_over_bus=False)`: the shell, the bare program (`opts.bare`), every further shell
    asked for (`opts.shell`, `opts.env`), and Chromium's app mode with `chromium_args` when
    it is installed and `opts.chromium` is "auto"."""
    candidates = [make("shell", [BINARY], quit_over_bus=True),
                  make("bare", [opts.bare, START_URL])]
    for label, program, env in more_shells(opts.shell, opts.env):
        candidates.append(make(label, [program], env, quit_over_bus=True))
    chromium = shutil.which("chromium") if opts.chromium == "auto" else None
    if chromium:
        c = chromium_candidate(chromium)
        if c:
            candidates.append(make(c.label, c.args + list(chromium_args)))
    elif opts.chromium == "auto":
        log("chromium is not installed: compared with the bare program only")
    return candidates


def run_benchmark(main):
    """Runs a benchmark's `main` and ends the process: 1 when it fails."""
    try:
        main()
    except TestFailure as e:
        log(f"FAIL: {e}")
        sys.exit(1)


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--bare", required=True, help="the bare WebKitGTK program")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--chromium", choices=("auto", "no"), default="auto")
    p.add_argument("--shell", action="append", default=[],
                   metavar="LABEL=PROGRAM[,NAME=VALUE...]",
                   help="another build of the shell to compare (a variant), optionally with "
                        "more environment variables")
    p.add_argument("--env", action="append", default=[], metavar="LABEL:NAME=VALUE",
                   help="another run of the shell with one more environment variable")
    return p.parse_args()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    opts = parse_args()
    candidates = asked_candidates(opts, Candidate)

    for n in range(opts.rounds):
        shift = n % len(candidates)
        order = candidates[shift:] + candidates[:shift]
        for c in order:
            start, pss, uss, dirty = c.run_once()
            c.start_s.append(start)
            c.pss_mib.append(pss)
            c.uss_mib.append(uss)
            c.dirty_mib.append(dirty)
            kept = "" if n > 0 or opts.rounds == 1 else "  (warm-up, discarded)"
            log(f"round {n + 1} {c.label:<12} start {start:6.3f} s  PSS {pss:6.1f} MiB  "
                f"private {uss:6.1f} MiB  written {dirty:6.1f} MiB{kept}")

    first = 1 if opts.rounds > 1 else 0
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"\nmedians over rounds {first + 1}..{opts.rounds} "
          f"({opts.rounds - first} kept; order rotated each round; load average now {load})")
    print(f"{'candidate':<14}{'start s':>9}{'min':>8}{'max':>8}{'PSS MiB':>10}{'min':>8}"
          f"{'max':>8}{'private MiB':>13}{'written MiB':>13}")
    stats = {}
    for c in candidates:
        s, m, u = c.start_s[first:], c.pss_mib[first:], c.uss_mib[first:]
        d = c.dirty_mib[first:]
        stats[c.label] = (median(s), median(m), median(u), median(d))
        print(f"{c.label:<14}{median(s):>9.3f}{min(s):>8.3f}{max(s):>8.3f}"
              f"{median(m):>10.1f}{min(m):>8.1f}{max(m):>8.1f}{median(u):>13.1f}"
              f"{median(d):>13.1f}")
    shell_start, shell_pss, shell_uss, shell_dirty = stats["shell"]
    print()
    for c in candidates[1:]:
        other_start, other_pss, other_uss, other_dirty = stats[c.label]
        print(f"shell / {c.label:<12} start {shell_start / other_start:5.2f}x   "
              f"PSS {shell_pss / other_pss:5.2f}x   private {shell_uss / other_uss:5.2f}x   "
              f"written {shell_dirty / other_dirty:5.2f}x")
    print("\nPSS by process (MiB, last round)")
    for c in candidates:
        parts = sorted(c.by_process.items(), key=lambda kv: -kv[1])
        print(f"  {c.label:<14}" + ", ".join(f"{k} {v:.0f}" for k, v in parts if v >= 1))
    goals = [("start", 0, "chromium", 0.75), ("start", 0, "bare", 0.8),
             ("PSS", 1, "chromium", 0.6), ("PSS", 1, "bare", 0.55)]
    print("\ngoals (shell / other, medians of this run)")
    for what, index, other, limit in goals:
        if other in stats:
            ratio = stats["shell"][index] / stats[other][index]
            print(f"  {what:<6} / {other:<9} {ratio:6.3f}x  (goal <= {limit:.2f}x: "
                  f"{'met' if ratio <= limit else 'NOT met'})")


if __name__ == "__main__":
    run_benchmark(main)
