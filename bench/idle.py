#!/usr/bin/env python3
"""Idle cost: CPU time of the shell's whole process tree while it shows a loaded page and
nothing happens.

Runs inside the end-to-end harness (bench/run.sh --idle starts it there). Starts the
program, waits for the projects page's load report and for the tree's memory to settle,
then reads utime+stime and the context switches (wake-ups) of every process and thread of
the tree at the start and at the end of the period, and prints them per process and in
total, as a share of one core.

    idle.py [--seconds N] [--program PROGRAM [ARG...]]
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench import Program, end_tree, settled_pss  # noqa: E402
from e2e_util import APP_ORIGIN, BINARY, PROJECTS_PATH, log, server  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def snapshot(pids):
    """{pid: (name, cpu seconds, {thread id: context switches})}"""
    result = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
            fields = tail.split()
            cpu = (int(fields[11]) + int(fields[12])) / TICKS
            switches = {}
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches",
                                            "nonvoluntary_ctxt_switches")):
                            switches[tid] = switches.get(tid, 0) + int(line.split()[1])
            result[pid] = (head.split("(", 1)[1], cpu, switches)
        except (OSError, IndexError, ValueError):
            pass
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--program", nargs=argparse.REMAINDER,
                   help="another program and its arguments (default: the shell)")
    opts = p.parse_args()
    args = opts.program or [BINARY]
    label = "shell" if not opts.program else os.path.basename(args[0])
    if opts.program and len(args) == 1:
        args.append(APP_ORIGIN + PROJECTS_PATH)

    since = server.mark()
    program = Program(label, args)
    try:
        server.wait_report(60, since, page="projeler", event="loaded")
        settled_pss(program)
        pids = program.descendants()
        before = snapshot(pids)
        start = time.monotonic()
        time.sleep(opts.seconds)  # the period measured: nothing may happen in it
        elapsed = time.monotonic() - start
        after = snapshot(pids)
    finally:
        end_tree(program, quit_over_bus=not opts.program)

    total_cpu = total_switches = 0.0
    print(f"\n{label}: {elapsed:.1f} s idle after load")
    print(f"{'pid':>7} {'process':<18}{'CPU s':>8}{'% core':>8}{'wake-ups/s':>12}")
    for pid in sorted(after):
        if pid not in before:
            continue
        name, cpu1, sw1 = after[pid]
        _, cpu0, sw0 = before[pid]
        # Wake-ups of the threads that lived through the whole period.
        cpu, switches = cpu1 - cpu0, sum(n - sw0[t] for t, n in sw1.items() if t in sw0)
        total_cpu += cpu
        total_switches += switches
        print(f"{pid:>7} {name:<18}{cpu:>8.2f}{100 * cpu / elapsed:>8.2f}"
              f"{switches / elapsed:>12.1f}")
    print(f"{'':>7} {'total':<18}{total_cpu:>8.2f}{100 * total_cpu / elapsed:>8.2f}"
          f"{total_switches / elapsed:>12.1f}")
    log(f"idle: {100 * total_cpu / elapsed:.2f} % of one core over {elapsed:.0f} s")


if __name__ == "__main__":
    main()
